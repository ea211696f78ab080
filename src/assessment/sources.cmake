target_sources(quorl PRIVATE ${CMAKE_CURRENT_LIST_DIR}/exam.cc ${CMAKE_CURRENT_LIST_DIR}/exam_assignment.cc)
