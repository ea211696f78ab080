list(APPEND QUORL_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/http_client_test.cc)
list(APPEND QUORL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/files_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_lock_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/xml_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/xml_reader_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/xml_write_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/settings_test.cc
)
