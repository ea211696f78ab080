list(APPEND QUORL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/question_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/question_pool_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/question_pool_reading_test.cc
)
list(APPEND QUORL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/exam_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/exam_reading_test.cc
)
list(APPEND QUORL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/exam_listing_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/exam_summary_test.cc
)
list(APPEND QUORL_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/item_analysis_test.cc)
list(APPEND QUORL_STORE_SUITE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/exam_listing_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/exam_summary_test.cc
)
