# The user's mimeapps.list, which the program edits when it registers the project type.
kalvo_fuzz(mimeapps_edit SOURCES ${CMAKE_CURRENT_LIST_DIR}/mimeapps_edit.cpp LIBS kalvo_appshell)
