find_package(Qt6 REQUIRED COMPONENTS Core)
add_library(kalvo_testloop STATIC ${CMAKE_CURRENT_LIST_DIR}/KalvoTestLoop.cpp)
target_include_directories(kalvo_testloop PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(kalvo_testloop PRIVATE kalvo_warnings PUBLIC kalvo_support kalvo_kernel Qt6::Core)
