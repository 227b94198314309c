# Loopers, messengers and the application port; the peer program is started by the tests.
kalvo_test(looper_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/looper_test.cpp
  LIBS kalvo_app kalvo_testloop THREADING TIMEOUT 120)

add_executable(kalvo_app_peer ${CMAKE_CURRENT_LIST_DIR}/app_peer.cpp)
target_link_libraries(kalvo_app_peer PRIVATE kalvo_warnings kalvo_app)
set_target_properties(kalvo_app_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
kalvo_test(app_port_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_port_test.cpp
  LIBS kalvo_app kalvo_testloop kalvo_testfiles THREADING TIMEOUT 120)
add_dependencies(app_port_test kalvo_app_peer)
target_compile_definitions(app_port_test PRIVATE KALVO_APP_PEER="$<TARGET_FILE:kalvo_app_peer>")
add_dependencies(kalvo_threading_tests kalvo_app_peer)
# A resource of the test program's own, for BApplication::AppResources.
kalvo_resource(TARGET app_port_test TYPE CSTR ID 3000 NAME "AppText"
               FILE ${CMAKE_CURRENT_LIST_DIR}/data/app_resource.txt)
