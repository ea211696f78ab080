target_sources(quorl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/course_protocol.cc
  ${CMAKE_CURRENT_LIST_DIR}/course_record.cc
  ${CMAKE_CURRENT_LIST_DIR}/vellard_exam.cc
  ${CMAKE_CURRENT_LIST_DIR}/vellard_lesson.cc
  ${CMAKE_CURRENT_LIST_DIR}/vellard_live_ex.cc
  ${CMAKE_CURRENT_LIST_DIR}/live_ex_results.cc
  ${CMAKE_CURRENT_LIST_DIR}/outbox.cc
)
