# The main view's scripting requests (SetProperty) with arbitrary messages, on a private JACK
# server. Seeds in corpus/set_property: a request of each kind as kalvoctl sends it, the
# program's own endpoint names, and a specifier stack 300 deep.
kalvo_fuzz(set_property SOURCES ${CMAKE_CURRENT_LIST_DIR}/set_property.cpp
           LIBS kalvo_channel kalvo_testjack kalvo_testloop kalvo_resources SECONDS 15 RUNS 20000
           ENV "KALVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
           "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/platform/interface/lsan.supp")
# Alone, as every test on a private JACK server runs.
set_tests_properties(set_property PROPERTIES RUN_SERIAL TRUE)
