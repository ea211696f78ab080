list(APPEND QUORL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/vellard_exam_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/vellard_lesson_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/vellard_live_ex_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/live_ex_results_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/live_ex_reading_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/outbox_test.cc
)
