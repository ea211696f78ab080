target_sources(quorl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/preferences.cc
)
