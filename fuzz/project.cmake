# Seeds in corpus/project_read: a static and a dynamic project as the program writes them, and
# files cut short, with CR LF line ends and with codes outside the table.
kalvo_fuzz(project_read SOURCES ${CMAKE_CURRENT_LIST_DIR}/project_read.cpp LIBS kalvo_channel)
