target_sources(quorl_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/http_client.cc
  ${CMAKE_CURRENT_LIST_DIR}/settings.cc
  ${CMAKE_CURRENT_LIST_DIR}/clock.cc
  ${CMAKE_CURRENT_LIST_DIR}/digest.cc
  ${CMAKE_CURRENT_LIST_DIR}/messages.cc
  ${CMAKE_CURRENT_LIST_DIR}/files.cc
  ${CMAKE_CURRENT_LIST_DIR}/posix_file_system.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_lock.cc
  ${CMAKE_CURRENT_LIST_DIR}/process.cc
  ${CMAKE_CURRENT_LIST_DIR}/xml.cc
  ${CMAKE_CURRENT_LIST_DIR}/xml_flat.cc
  ${CMAKE_CURRENT_LIST_DIR}/xml_reader.cc
  ${CMAKE_CURRENT_LIST_DIR}/xml_write.cc
)
