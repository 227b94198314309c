# The JACK probe clients of the MIDI tests. The bench measures with them too and includes this
# file from bench/, which is built without the tests; the guard keeps one definition.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(KALVO_MIDIPROBE_JACK REQUIRED IMPORTED_TARGET jack)
add_library(kalvo_midiprobe STATIC ${CMAKE_CURRENT_LIST_DIR}/MidiProbe.cpp)
target_include_directories(kalvo_midiprobe PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kalvo_midiprobe PRIVATE kalvo_warnings PUBLIC PkgConfig::KALVO_MIDIPROBE_JACK)
