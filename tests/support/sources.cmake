list(APPEND QUORL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/loopback_server.cc
  ${CMAKE_CURRENT_LIST_DIR}/course_server_fixture.cc
)
list(APPEND QUORL_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/analysis_site.cc)
list(APPEND QUORL_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_site.cc ${CMAKE_CURRENT_LIST_DIR}/postgres_instance.cc)
list(APPEND QUORL_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/fault_file_system.cc ${CMAKE_CURRENT_LIST_DIR}/fault_http.cc
  ${CMAKE_CURRENT_LIST_DIR}/memory_file_system.cc)
