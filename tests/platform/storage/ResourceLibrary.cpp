// A library that nothing calls into: its resource must still reach the program.
int storage_test_resource_library_unused() { return 0; }
