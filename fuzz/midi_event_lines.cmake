# The event lines of the MIDI test sender ("cycle frame hexbytes"). Seeds: a few lines.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KALVO_FUZZ_JACK REQUIRED IMPORTED_TARGET jack)
kalvo_fuzz(midi_event_lines SOURCES ${CMAKE_CURRENT_LIST_DIR}/midi_event_lines.cpp
  ${PROJECT_SOURCE_DIR}/tools/midi/MidiToolCommon.cpp
  LIBS PkgConfig::KALVO_FUZZ_JACK SECONDS 10)
target_include_directories(midi_event_lines PRIVATE ${PROJECT_SOURCE_DIR}/tools/midi)
