kalvo_fuzz(fuzz_storage_paths SOURCES fuzz_storage_paths.cpp LIBS kalvo_storage SECONDS 10)
