list(APPEND QUORL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/document_reading_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/document_writing_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/element_lookup_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/saved_text_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/object_url_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/persist_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/security_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/registry_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/check_setup_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/module_disc_manager_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/title_listing_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/title_reading_test.cc
)
