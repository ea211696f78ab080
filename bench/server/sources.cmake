list(APPEND QUORL_BENCH_SOURCES ${CMAKE_CURRENT_LIST_DIR}/object_server_bench.cc
                                ${CMAKE_CURRENT_LIST_DIR}/access_bench.cc
                                ${CMAKE_CURRENT_LIST_DIR}/database_bench.cc
                                ${CMAKE_CURRENT_LIST_DIR}/roster_import_bench.cc
                                ${CMAKE_CURRENT_LIST_DIR}/nginx_bench.cc
                                ${CMAKE_CURRENT_LIST_DIR}/results_bench.cc)
list(APPEND QUORL_BENCH_NEEDS_SERVER object_server_bench access_bench database_bench roster_import_bench
     nginx_bench results_bench)
