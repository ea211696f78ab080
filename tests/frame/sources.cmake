list(APPEND QUORL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/text_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/hex_text_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/collection_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/dictionary_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/convert_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/date_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/variant_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/class_table_test.cc
)
list(APPEND QUORL_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/key_index_test.cc)
