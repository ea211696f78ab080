target_sources(quorl_object_server PRIVATE ${CMAKE_CURRENT_LIST_DIR}/object_server.cc)
