kalvo_test(message_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/message_fields_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_flatten_test.cpp
  LIBS kalvo_app TIMEOUT 120)
