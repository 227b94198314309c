# INI/LLT loader and the line readers of project and INI files.
# Each key lookup walks its section, so an 8 KB input costs 40 ms under the sanitizers; 1 KB
# holds several sections and runs fifty times as fast.
kalvo_fuzz(ini_llt SOURCES ${CMAKE_CURRENT_LIST_DIR}/ini_llt.cpp LIBS kalvo_lang SECONDS 10
  MAX_LEN 1024)
kalvo_fuzz(text_lines SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_lines.cpp LIBS kalvo_common SECONDS 10)
