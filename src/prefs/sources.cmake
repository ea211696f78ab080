target_sources(quorl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/preferences.cc
  ${CMAKE_CURRENT_LIST_DIR}/exam_list.cc
)
