target_sources(quorl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/course_section.cc
  ${CMAKE_CURRENT_LIST_DIR}/course.cc
  ${CMAKE_CURRENT_LIST_DIR}/courses.cc
  ${CMAKE_CURRENT_LIST_DIR}/course_numbering.cc
)
target_sources(quorl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/catalogue_reading.cc
  ${CMAKE_CURRENT_LIST_DIR}/reference_document.cc
  ${CMAKE_CURRENT_LIST_DIR}/task_document.cc
  ${CMAKE_CURRENT_LIST_DIR}/text_book.cc
  ${CMAKE_CURRENT_LIST_DIR}/text_books.cc
  ${CMAKE_CURRENT_LIST_DIR}/reference.cc
  ${CMAKE_CURRENT_LIST_DIR}/objective.cc
  ${CMAKE_CURRENT_LIST_DIR}/objectives.cc
  ${CMAKE_CURRENT_LIST_DIR}/task.cc
  ${CMAKE_CURRENT_LIST_DIR}/task_pool.cc
)
