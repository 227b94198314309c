# Seeds in corpus/view_archive: deep archives of a view tree with controls and a menu field,
# written by BView::Archive and BMessage::Flatten.
kalvo_fuzz(view_archive SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_archive.cpp LIBS kalvo_interface
  ENV "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/platform/interface/lsan.supp")
