list(APPEND QUORL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/object_server_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/object_server_site_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/object_storage_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/folder_versions_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/accounts_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/access_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/http_framing_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/https_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/results_pages_test.cc
)
list(APPEND QUORL_STORE_SUITE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/object_server_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/object_server_site_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/object_storage_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/access_test.cc
)
