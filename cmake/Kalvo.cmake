# Helpers shared by every folder's CMakeLists.txt.

# Warnings are errors for our own code only; third-party headers come in as SYSTEM.
add_library(kalvo_warnings INTERFACE)
# Message codes are four-character constants, as the message format has them.
target_compile_options(kalvo_warnings INTERFACE -Wall -Wextra -Wpedantic -Werror -Wno-multichar
  $<$<CXX_COMPILER_ID:Clang>:-Wno-four-char-constants>)

# lld links the sanitized test programs (each carries Qt and the whole program) several times
# faster than the default linker.
option(KALVO_LLD "Link with lld" ON)
if(KALVO_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld KALVO_HAVE_LLD)
  if(NOT KALVO_HAVE_LLD)
    message(FATAL_ERROR "lld is not installed: run scripts/install-deps.sh, or configure with -DKALVO_LLD=OFF")
  endif()
  add_link_options(-fuse-ld=lld)
endif()

set(KALVO_SAN_FLAGS "")
if(KALVO_SANITIZE)
  set(KALVO_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(KALVO_TSAN)
  set(KALVO_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(KALVO_SAN_FLAGS)
  add_compile_options(${KALVO_SAN_FLAGS})
  add_link_options(${KALVO_SAN_FLAGS})
endif()
if(KALVO_FUZZ)
  # Every library is instrumented for coverage so the fuzzers see into it.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The threading tests, built alone for the ThreadSanitizer run.
add_custom_target(kalvo_threading_tests)

# kalvo_library(NAME SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# One library target for a folder; the folder itself is its include root.
function(kalvo_library name)
  cmake_parse_arguments(K "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${K_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE kalvo_warnings ${K_DEPS} PUBLIC ${K_PUBLIC_DEPS})
endfunction()

# kalvo_test(NAME SOURCES ... LIBS ... [THREADING] [UNTIMED] [LABELS ...] [ENV ...] [TIMEOUT s]
#            [COST s])
# A GoogleTest executable registered with ctest. THREADING tests are also built
# and run under ThreadSanitizer; only they are built when KALVO_TSAN is on. UNTIMED: see
# below. COST: about how many seconds it runs (sanitized, on two cores), for the long ones, so
# that a fresh build, which has no timings of its own yet, starts them first.
function(kalvo_test name)
  cmake_parse_arguments(K "THREADING;UNTIMED" "TIMEOUT;COST" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  # Under ThreadSanitizer the other tests still exist as targets (so a folder's own target_*
  # calls keep working) but are neither built nor run.
  set(exclude "")
  if(KALVO_TSAN AND NOT K_THREADING)
    set(exclude EXCLUDE_FROM_ALL)
  endif()
  add_executable(${name} ${exclude} ${K_SOURCES})
  target_link_libraries(${name} PRIVATE kalvo_warnings ${K_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_precompile_headers(${name} REUSE_FROM kalvo_testpch)
  target_compile_options(${name} PRIVATE -fPIC)
  foreach(source IN LISTS K_SOURCES)
    if(source MATCHES "\\.c$")
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
        SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  if(exclude)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set(labels ${K_LABELS})
  if(K_THREADING)
    list(APPEND labels threading)
    add_dependencies(kalvo_threading_tests ${name})
  endif()
  if(NOT K_TIMEOUT)
    set(K_TIMEOUT 300)
  endif()
  # Tests on a private JACK server take turns (one lock): a server that misses a deadline
  # drops a whole cycle, which no test of ours can tell from a fault, and two real-time graphs
  # on the same cores compete at one priority. Beside other tests they keep their deadlines:
  # jackd and our process threads run SCHED_FIFO above them (a compiler build beside them
  # does not let them, which is why make test builds first). UNTIMED marks those that need
  # the server only for the program to run and check no MIDI event, so a lost cycle cannot
  # fail them: they take no turn. (At most as many run at once as ctest -j allows;
  # JackServer's slots bound JACK's registry.)
  if(K_UNTIMED AND NOT "kalvo_testjack" IN_LIST K_LIBS)
    message(FATAL_ERROR "kalvo_test: ${name} is UNTIMED but has no JACK server to share")
  endif()
  if("kalvo_testjack" IN_LIST K_LIBS AND NOT K_UNTIMED)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK kalvo_jack_timing)
  endif()
  if(K_COST)
    set_tests_properties(${name} PROPERTIES COST ${K_COST})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${K_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KALVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};${K_ENV}")
endfunction()

# PipeWire's libjack, which stands in for JACK2's when it comes first on LD_LIBRARY_PATH.
set(KALVO_PIPEWIRE_JACK_DIR "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/pipewire-0.3/jack")

# kalvo_pipewire_test(NAME [FILTER gtest-filter] [TIMEOUT s])
# The kalvo_test NAME once more, against a private PipeWire daemon through PipeWire's libjack
# (the test's JackServer starts it): NAME_pipewire, with NAME's environment and timeout.
# Skipped (status 77) where PipeWire's JACK is not installed. These run alone: PipeWire tells
# no client of one late for its cycle. The tests that count every event tell it themselves
# (their probe counts the cycles it ran after the graph had moved on, MidiProbe), but those
# that send one cycle's events once cannot, and beside busy neighbours they lost them now
# and then.
function(kalvo_pipewire_test name)
  cmake_parse_arguments(K "" "FILTER;TIMEOUT" "" ${ARGN})
  # Under ThreadSanitizer only the threading tests exist, and PipeWire's runs are never among
  # them; anywhere else a name that is no test is a mistake.
  if(KALVO_TSAN)
    return()
  endif()
  if(NOT TEST ${name})
    message(FATAL_ERROR "kalvo_pipewire_test: ${name} is no test")
  endif()
  set(args "")
  if(K_FILTER)
    set(args "--gtest_filter=${K_FILTER}")
  endif()
  add_test(NAME ${name}_pipewire COMMAND ${name} ${args})
  get_test_property(${name} ENVIRONMENT env)
  get_test_property(${name} TIMEOUT timeout)
  get_test_property(${name} LABELS labels)
  if(K_TIMEOUT)
    set(timeout ${K_TIMEOUT})
  endif()
  # Not under ThreadSanitizer: PipeWire's library is not instrumented.
  list(REMOVE_ITEM labels threading)
  list(APPEND labels pipewire)
  # LeakSanitizer reads one suppressions file: the test's own ones and PipeWire's in one.
  set(suppressions "${PROJECT_SOURCE_DIR}/tests/support/pipewire-lsan.supp")
  set(combined "${CMAKE_BINARY_DIR}/lsan/${name}_pipewire.supp")
  file(READ ${suppressions} text)
  foreach(item IN LISTS env)
    if(item MATCHES "^LSAN_OPTIONS=suppressions=(.*)$")
      file(READ ${CMAKE_MATCH_1} own)
      string(APPEND text "${own}")
      list(REMOVE_ITEM env "${item}")
    endif()
  endforeach()
  file(WRITE ${combined} "${text}")
  list(APPEND env "KALVO_TEST_SERVER=pipewire" "LD_LIBRARY_PATH=${KALVO_PIPEWIRE_JACK_DIR}"
    "LSAN_OPTIONS=suppressions=${combined}")
  set_tests_properties(${name}_pipewire PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout}
    LABELS "${labels}" RUN_SERIAL TRUE SKIP_RETURN_CODE 77)
endfunction()

# kalvo_fuzz(NAME SOURCES ... LIBS ... [SECONDS n] [RUNS n] [MAX_LEN bytes] [ENV ...])
# A libFuzzer target with its seed corpus in fuzz/corpus/NAME; make test runs it briefly,
# make fuzz for minutes (scripts/fuzz.sh reads the targets, their options and ENV from
# fuzz/targets.txt). MAX_LEN bounds generated inputs where long ones only cost time.
add_custom_target(kalvo_fuzz_targets)
function(kalvo_fuzz name)
  cmake_parse_arguments(K "" "SECONDS;RUNS;MAX_LEN" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT K_SECONDS)
    set(K_SECONDS 15)
  endif()
  if(NOT K_RUNS)
    set(K_RUNS 100000)
  endif()
  add_executable(${name} ${K_SOURCES})
  target_link_libraries(${name} PRIVATE kalvo_warnings ${K_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set(work ${CMAKE_BINARY_DIR}/fuzz/work/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "kalvo_fuzz: ${name} has no seed corpus in ${corpus}")
  endif()
  file(MAKE_DIRECTORY ${work})
  set(options -rss_limit_mb=2048 -timeout=10)
  if(K_MAX_LEN)
    list(APPEND options -max_len=${K_MAX_LEN})
  endif()
  # A fixed seed and run count make each run the same walk, so a machine that is slower only
  # stops earlier on the same path and never meets an input this one did not.
  add_test(NAME ${name} COMMAND ${name} -seed=1 -runs=${K_RUNS} -max_total_time=${K_SECONDS}
    ${options} ${work} ${corpus})
  set(env "QT_QPA_PLATFORM=offscreen" ${K_ENV})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 120 ENVIRONMENT "${env}")
  add_dependencies(kalvo_fuzz_targets ${name})
  list(JOIN options "\t" optionText)
  list(JOIN env "\t" envText)
  set_property(GLOBAL APPEND PROPERTY KALVO_FUZZ_LINES "${name}\t${optionText}\t${envText}")
endfunction()
include(cmake/Resources.cmake)
