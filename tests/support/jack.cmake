# The private JACK server and child-process helpers of the tests that need JACK.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KALVO_TESTJACK_JACK REQUIRED IMPORTED_TARGET jack)
add_library(kalvo_testjack STATIC ${CMAKE_CURRENT_LIST_DIR}/JackServer.cpp)
target_include_directories(kalvo_testjack PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(kalvo_testjack PRIVATE KALVO_TOOL_DIR="${CMAKE_BINARY_DIR}/bin")
target_link_libraries(kalvo_testjack PRIVATE kalvo_warnings PUBLIC PkgConfig::KALVO_TESTJACK_JACK)
