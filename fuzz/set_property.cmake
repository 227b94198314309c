# The main view's scripting requests (SetProperty) with arbitrary messages, on a private JACK
# server. Seeds in corpus/set_property: a request of each kind as kalvoctl sends it, the
# program's own endpoint names, and a specifier stack 300 deep. It looks at replies and
# connections, never at an event, so it shares the cores as the other fuzz targets do.
kalvo_fuzz(set_property SOURCES ${CMAKE_CURRENT_LIST_DIR}/set_property.cpp
           LIBS kalvo_channel kalvo_testjack kalvo_testloop kalvo_resources SECONDS 15 RUNS 20000
           ENV "KALVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
           "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/platform/interface/lsan.supp")
