# kalvo_resource(TARGET target TYPE CSTR ID 3000 [NAME "name"] FILE path)
#
# Compiles a file into the program as a resource of the given four-character type, int32 id
# and optional name, read at run time with BResources (platform/storage/Resources.h). The
# byte array is generated at build time and re-generated whenever the file changes.
#
# For an executable the generated source is simply one of its sources. For a library the
# object is put on the link line of everything that links the library, so the static
# registration is never dropped by the linker.
#
# This file is also the generator: it runs itself in script mode with KALVO_RESOURCE_GENERATE.

if(KALVO_RESOURCE_GENERATE)
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Line breaks every 16 bytes keep the source readable for the compiler's diagnostics.
  string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
  string(REPLACE "\\" "\\\\" name "${NAME}")
  string(REPLACE "\"" "\\\"" name "${name}")
  file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.
#include <Resources.h>

namespace {
// One NUL past the end so text resources can be read as C strings; not counted in the size.
const unsigned char kData[] = {
${bytes}0x00};
kalvo::resource_entry kEntry{0x${TYPE_HEX}u, ${ID}, \"${name}\", kData, ${size}u, nullptr};
const bool kRegistered = (kalvo::register_resource(&kEntry), true);
}  // namespace
")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(KALVO_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(kalvo_resource)
  cmake_parse_arguments(R "" "TARGET;TYPE;ID;NAME;FILE" "" ${ARGN})
  if(NOT R_TARGET OR NOT R_TYPE OR "${R_ID}" STREQUAL "" OR NOT R_FILE)
    message(FATAL_ERROR "kalvo_resource: TARGET, TYPE, ID and FILE are required")
  endif()
  string(LENGTH "${R_TYPE}" typelen)
  if(NOT typelen EQUAL 4)
    message(FATAL_ERROR "kalvo_resource: TYPE must be four characters, got '${R_TYPE}'")
  endif()
  if(NOT R_ID MATCHES "^-?[0-9]+$")
    message(FATAL_ERROR "kalvo_resource: ID must be an integer, got '${R_ID}'")
  endif()
  get_filename_component(input "${R_FILE}" ABSOLUTE)
  string(HEX "${R_TYPE}" typehex)
  string(MAKE_C_IDENTIFIER "${R_TARGET}_${R_TYPE}_${R_ID}" stem)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/kalvo_resources/${stem}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DKALVO_RESOURCE_GENERATE=ON "-DINPUT=${input}" "-DOUTPUT=${output}"
            -DTYPE_HEX=${typehex} -DID=${R_ID} "-DNAME=${R_NAME}" -P ${KALVO_RESOURCES_SCRIPT}
    DEPENDS ${input} ${KALVO_RESOURCES_SCRIPT}
    COMMENT "Resource ${R_TYPE} ${R_ID} ${R_NAME} from ${R_FILE}"
    VERBATIM)

  get_target_property(kind ${R_TARGET} TYPE)
  if(kind STREQUAL "EXECUTABLE" OR kind STREQUAL "OBJECT_LIBRARY")
    target_sources(${R_TARGET} PRIVATE ${output})
    target_link_libraries(${R_TARGET} PRIVATE kalvo_storage)
  else()
    set(objects ${stem}_rsrc)
    add_library(${objects} OBJECT ${output})
    target_link_libraries(${objects} PRIVATE kalvo_warnings kalvo_storage)
    target_link_libraries(${R_TARGET} INTERFACE "$<TARGET_OBJECTS:${objects}>" kalvo_storage)
  endif()
endfunction()
