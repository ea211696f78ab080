target_sources(quorl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/course_section.cc
  ${CMAKE_CURRENT_LIST_DIR}/course.cc
  ${CMAKE_CURRENT_LIST_DIR}/courses.cc
  ${CMAKE_CURRENT_LIST_DIR}/course_numbering.cc
)
