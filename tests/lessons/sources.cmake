list(APPEND QUORL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/lesson_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/lesson_listing_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/lesson_menu_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/lesson_reading_test.cc
)
list(APPEND QUORL_STORE_SUITE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/lesson_listing_test.cc)
