list(APPEND QUORL_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/student_test.cc)
list(APPEND QUORL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/students_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/students_reading_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/students_queries_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/students_server_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/roster_lock_test.cc
)
list(APPEND QUORL_STORE_SUITE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/students_server_test.cc)
