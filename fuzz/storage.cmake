kalvo_fuzz(storage_paths SOURCES storage_paths.cpp LIBS kalvo_storage SECONDS 10)
