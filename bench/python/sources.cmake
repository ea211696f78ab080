# Python scripts against C++ hosts. Both sides use the shared library (the
# Python module links it; so does this program), in one process with one
# heap regime; bench_util's parse limits come from the internal archive.
find_package(Python 3 COMPONENTS Development.Embed REQUIRED)
add_executable(python_bench ${CMAKE_CURRENT_LIST_DIR}/python_bench.cc ${CMAKE_CURRENT_SOURCE_DIR}/bench_util.cc)
target_include_directories(python_bench PRIVATE ${PROJECT_SOURCE_DIR}/bench ${PROJECT_SOURCE_DIR}/src)
target_compile_options(python_bench PRIVATE ${QUORL_WARNINGS})
target_compile_definitions(python_bench PRIVATE QUORL_PYTHON_DIR="${PROJECT_BINARY_DIR}/python")
target_link_libraries(python_bench PRIVATE quorl quorl_internal_archive pybind11::pybind11 Python::Python
  benchmark::benchmark)
add_dependencies(python_bench quorl_python)
list(APPEND QUORL_BENCH_TARGETS python_bench)
