target_sources(quorl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dialog_box.cc
  ${CMAKE_CURRENT_LIST_DIR}/question.cc
  ${CMAKE_CURRENT_LIST_DIR}/question_pool.cc
  ${CMAKE_CURRENT_LIST_DIR}/question_pool_document.cc
)
target_sources(quorl_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exam.cc ${CMAKE_CURRENT_LIST_DIR}/exam_assignment.cc)
target_sources(quorl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/exam_info.cc
  ${CMAKE_CURRENT_LIST_DIR}/exam_listing.cc
  ${CMAKE_CURRENT_LIST_DIR}/exam_summary.cc
)
target_sources(quorl_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/item_analysis.cc)
