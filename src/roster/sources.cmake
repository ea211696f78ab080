target_sources(quorl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/student.cc
)
target_sources(quorl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/students.cc
  ${CMAKE_CURRENT_LIST_DIR}/students_queries.cc
  ${CMAKE_CURRENT_LIST_DIR}/students_batch.cc
  ${CMAKE_CURRENT_LIST_DIR}/roster_lock.cc
  ${CMAKE_CURRENT_LIST_DIR}/selection_order.cc
)
target_sources(quorl_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/students_document.cc)
