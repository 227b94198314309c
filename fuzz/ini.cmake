# INI/LLT loader and the line readers of project and INI files.
kalvo_fuzz(fuzz_ini_llt SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ini_llt.cpp LIBS kalvo_lang SECONDS 10)
kalvo_fuzz(fuzz_text_lines SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_text_lines.cpp LIBS kalvo_common SECONDS 10)
