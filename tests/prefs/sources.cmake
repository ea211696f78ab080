list(APPEND QUORL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/preferences_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/preferences_reading_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/exam_list_test.cc
)
list(APPEND QUORL_STORE_SUITE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/exam_list_test.cc)
