target_sources(quorl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/object_url.cc
  ${CMAKE_CURRENT_LIST_DIR}/persist.cc
  ${CMAKE_CURRENT_LIST_DIR}/stored_document.cc
  ${CMAKE_CURRENT_LIST_DIR}/security.cc
  ${CMAKE_CURRENT_LIST_DIR}/registry_store.cc
  ${CMAKE_CURRENT_LIST_DIR}/registry.cc
  ${CMAKE_CURRENT_LIST_DIR}/check_setup.cc
  ${CMAKE_CURRENT_LIST_DIR}/module_disc_manager.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_system_object.cc
  ${CMAKE_CURRENT_LIST_DIR}/title_filename.cc
  ${CMAKE_CURRENT_LIST_DIR}/title_listing.cc
)
