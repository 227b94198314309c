# Seeds in corpus/iap_add_components: the 'iacr' requests the store sends for the accelerator
# format and the flat tool bar, as AddComponents flattens them.
kalvo_fuzz(iap_add_components SOURCES ${CMAKE_CURRENT_LIST_DIR}/iap_add_components.cpp
  LIBS kalvo_sharedprefs
  ENV "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/platform/interface/lsan.supp")
