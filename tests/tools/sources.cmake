list(APPEND QUORL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tool_runner.cc
  ${CMAKE_CURRENT_LIST_DIR}/tool_basics_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/tool_commands_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/tool_outbox_test.cc
)
list(APPEND QUORL_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/tool_analysis_test.cc)
list(APPEND QUORL_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/csv_test.cc ${PROJECT_SOURCE_DIR}/tools/csv.cc)
list(APPEND QUORL_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/tool_truth_test.cc)
