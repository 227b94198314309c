# The filter consumer's handling of arbitrary event streams (GM System On recognition, note
# lists, program substitution). Seeds in corpus/filter_events.
kalvo_fuzz(filter_events SOURCES ${CMAKE_CURRENT_LIST_DIR}/filter_events.cpp LIBS kalvo_filter SECONDS 10)
