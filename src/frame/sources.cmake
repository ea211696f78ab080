target_sources(quorl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/error.cc
  ${CMAKE_CURRENT_LIST_DIR}/error_text.cc
  ${CMAKE_CURRENT_LIST_DIR}/object.cc
  ${CMAKE_CURRENT_LIST_DIR}/text.cc
  ${CMAKE_CURRENT_LIST_DIR}/convert.cc
  ${CMAKE_CURRENT_LIST_DIR}/date.cc
  ${CMAKE_CURRENT_LIST_DIR}/variant.cc
  ${CMAKE_CURRENT_LIST_DIR}/class_table.cc
  ${CMAKE_CURRENT_LIST_DIR}/version.cc
)
