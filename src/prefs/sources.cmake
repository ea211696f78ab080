target_sources(quorl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/preferences.cc
)
