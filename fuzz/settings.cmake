# Seeds in corpus/settings_archive: preference, exit-state, recent-files and shared-item
# archives written by the program's own Archive calls.
kalvo_fuzz(settings_archive SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_archive.cpp
           LIBS kalvo_appshell kalvo_window kalvo_testfiles)
