target_sources(quorl_tool PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/quorl_main.cc
  ${CMAKE_CURRENT_LIST_DIR}/cli.cc
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cc
  ${CMAKE_CURRENT_LIST_DIR}/csv.cc
  # One file per command group.
  ${CMAKE_CURRENT_LIST_DIR}/cmd_account.cc
  ${CMAKE_CURRENT_LIST_DIR}/cmd_analysis.cc
  ${CMAKE_CURRENT_LIST_DIR}/cmd_listings.cc
  ${CMAKE_CURRENT_LIST_DIR}/cmd_objects.cc
  ${CMAKE_CURRENT_LIST_DIR}/cmd_outbox.cc
  ${CMAKE_CURRENT_LIST_DIR}/cmd_registry.cc
  ${CMAKE_CURRENT_LIST_DIR}/cmd_roster.cc
  ${CMAKE_CURRENT_LIST_DIR}/cmd_serve.cc
  ${CMAKE_CURRENT_LIST_DIR}/cmd_store.cc
  # The demo, one step per area.
  ${CMAKE_CURRENT_LIST_DIR}/demo.cc
  ${CMAKE_CURRENT_LIST_DIR}/demo_assessment.cc
  ${CMAKE_CURRENT_LIST_DIR}/demo_catalogue.cc
  ${CMAKE_CURRENT_LIST_DIR}/demo_courses.cc
  ${CMAKE_CURRENT_LIST_DIR}/demo_lessons.cc
  ${CMAKE_CURRENT_LIST_DIR}/demo_listings.cc
  ${CMAKE_CURRENT_LIST_DIR}/demo_reporting.cc
  ${CMAKE_CURRENT_LIST_DIR}/demo_roster.cc
)
