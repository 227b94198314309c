add_library(kalvo_testxvfb INTERFACE)
target_include_directories(kalvo_testxvfb INTERFACE ${CMAKE_CURRENT_LIST_DIR})
