# Adds the source tree to a tiny parent project with add_subdirectory and
# builds and runs the example host against the Quorl::quorl it defines. The
# parent sets neither a build type nor BUILD_SHARED_LIBS, and pkg-config
# finds no package files (so no cpp-httplib): Quorl must leave the build type
# alone and build a static library, linked whole (the host creates a class
# by ProgID alone), without the tool, the tests or the benchmarks.
# -DSOURCE_DIR=... -DWORK_DIR=...
cmake_minimum_required(VERSION 3.20)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/parent)
file(WRITE ${WORK_DIR}/parent/CMakeLists.txt "
cmake_minimum_required(VERSION 3.20)
project(QuorlParent LANGUAGES CXX)
add_subdirectory(\"${SOURCE_DIR}\" quorl)
foreach(t quorl_tool quorl_object_server quorl_tests bench)
  if(TARGET \${t})
    message(FATAL_ERROR \"the subproject defined \${t}\")
  endif()
endforeach()
if(NOT CMAKE_BUILD_TYPE STREQUAL \"\")
  message(FATAL_ERROR \"the subproject set the build type to \${CMAKE_BUILD_TYPE}\")
endif()
if(NOT TARGET quorl_archive)
  message(FATAL_ERROR \"quorl is not static without BUILD_SHARED_LIBS\")
endif()
add_executable(quorl_host \"${SOURCE_DIR}/examples/host/main.cc\")
target_link_libraries(quorl_host PRIVATE Quorl::quorl)
")
file(MAKE_DIRECTORY ${WORK_DIR}/no-package-files)
run("configuring the parent" ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${WORK_DIR}/no-package-files
  ${CMAKE_COMMAND} -S ${WORK_DIR}/parent -B ${WORK_DIR}/build -DCMAKE_BUILD_TYPE=)
run("building the parent" ${CMAKE_COMMAND} --build ${WORK_DIR}/build --parallel 8)
run("the host" ${WORK_DIR}/build/quorl_host)
if(NOT out MATCHES "5ebe2294ecd0e0f08eab7690d2a6ee69" OR NOT out MATCHES "created Objectives")
  message(FATAL_ERROR "the host printed:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
