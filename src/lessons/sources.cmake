target_sources(quorl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/lesson.cc
  ${CMAKE_CURRENT_LIST_DIR}/lesson_assignment.cc
  ${CMAKE_CURRENT_LIST_DIR}/lesson_menu.cc
  ${CMAKE_CURRENT_LIST_DIR}/lesson_reading.cc
  ${CMAKE_CURRENT_LIST_DIR}/tutorial.cc
)
