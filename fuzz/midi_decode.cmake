# The base MIDI decoder (BMidiLocalConsumer::Data). Seeds: one event of each kind and a few
# malformed ones.
kalvo_fuzz(midi_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/midi_decode.cpp LIBS kalvo_midi SECONDS 10)
