# Seeds in corpus/message_unflatten: small flattened messages (every field type, nesting,
# specifiers) written by BMessage::Flatten.
kalvo_fuzz(message_unflatten SOURCES ${CMAKE_CURRENT_LIST_DIR}/message_unflatten.cpp LIBS kalvo_app)
