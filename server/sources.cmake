target_sources(quorl_object_server PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/object_server.cc
  ${CMAKE_CURRENT_LIST_DIR}/dispatch.cc
  ${CMAKE_CURRENT_LIST_DIR}/http_connection.cc
  ${CMAKE_CURRENT_LIST_DIR}/http_head.cc
  ${CMAKE_CURRENT_LIST_DIR}/query.cc
  ${CMAKE_CURRENT_LIST_DIR}/access_log.cc
  ${CMAKE_CURRENT_LIST_DIR}/storage.cc
  ${CMAKE_CURRENT_LIST_DIR}/folder_storage.cc
  ${CMAKE_CURRENT_LIST_DIR}/database_storage.cc
  ${CMAKE_CURRENT_LIST_DIR}/pages.cc
  ${CMAKE_CURRENT_LIST_DIR}/object_pages.cc
  ${CMAKE_CURRENT_LIST_DIR}/roster_pages.cc
  ${CMAKE_CURRENT_LIST_DIR}/login_pages.cc
  ${CMAKE_CURRENT_LIST_DIR}/accounts.cc
  ${CMAKE_CURRENT_LIST_DIR}/access.cc
  ${CMAKE_CURRENT_LIST_DIR}/listing_pages.cc
  ${CMAKE_CURRENT_LIST_DIR}/course_server.cc
  ${CMAKE_CURRENT_LIST_DIR}/lesson_pages.cc
  ${CMAKE_CURRENT_LIST_DIR}/results_pages.cc
  ${CMAKE_CURRENT_LIST_DIR}/results_html.cc
)
# The analysis report is shared by the results pages and the quorl tool.
target_sources(quorl_object_server PRIVATE ${CMAKE_CURRENT_LIST_DIR}/analysis_report.cc)
target_link_libraries(quorl_object_server PUBLIC nlohmann_json::nlohmann_json)
