# Seeds in corpus/kernel_port_frame: port messages as another process sends them (a length,
# a code, the bytes), several in one stream, and cut or oversized frames.
kalvo_fuzz(kernel_port_frame SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernel_port_frame.cpp LIBS kalvo_kernel)
