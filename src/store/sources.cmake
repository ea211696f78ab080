target_sources(quorl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/object_url.cc
  ${CMAKE_CURRENT_LIST_DIR}/persist.cc
  ${CMAKE_CURRENT_LIST_DIR}/security.cc
)
