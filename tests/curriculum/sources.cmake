list(APPEND QUORL_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/courses_test.cc)
list(APPEND QUORL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/text_books_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/objectives_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/task_pool_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/task_pool_reading_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/catalogue_reading_test.cc
)
