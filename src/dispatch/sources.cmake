target_sources(quorl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dispatch.cc
  ${CMAKE_CURRENT_LIST_DIR}/xml_node.cc
)
