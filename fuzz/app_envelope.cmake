kalvo_fuzz(app_envelope SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_envelope.cpp LIBS kalvo_app)
