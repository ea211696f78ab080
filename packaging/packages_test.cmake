cmake_minimum_required(VERSION 3.20)
# Builds the Debian packages from a built tree, checks them with lintian,
# unpacks them with dpkg -x into a scratch root and uses them from there:
# the tool runs, the Python module imports, and the example host builds
# against the unpacked libquorl-dev and runs.
# -DBUILD_DIR=<built tree> -DSOURCE_DIR=<source> -DWORK_DIR=<scratch> -DVERSION=<x.y.z>
# -DPYTHON=<interpreter>

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(OUT "${out}" PARENT_SCOPE)
endfunction()

foreach(tool cpack lintian dpkg-deb dpkg-shlibdeps fakeroot)
  find_program(found_${tool} ${tool})
  if(NOT found_${tool})
    message(FATAL_ERROR "${tool} is missing: apt-get install lintian dpkg-dev fakeroot file (or run scripts/deps.sh)")
  endif()
endforeach()
get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run("cpack" ${cmake_bin}/cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/packages)

set(packages libquorl0 libquorl-dev quorl python3-quorl)
set(debs "")
foreach(p ${packages})
  file(GLOB deb ${WORK_DIR}/packages/${p}_${VERSION}_*.deb)
  if(NOT deb)
    file(GLOB made ${WORK_DIR}/packages/*.deb)
    message(FATAL_ERROR "no package ${p}; made: ${made}")
  endif()
  list(APPEND debs ${deb})
endforeach()

# lintian: no error (warnings are printed).
execute_process(COMMAND lintian --fail-on error ${debs} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "lintian:\n${out}${err}")
if(rc)
  message(FATAL_ERROR "lintian reports errors")
endif()

# The dependencies dpkg-shlibdeps found, and those between the packages.
foreach(deb ${debs})
  run("dpkg-deb -f" dpkg-deb -f ${deb} Package)
  string(STRIP "${OUT}" name)
  run("dpkg-deb -f" dpkg-deb -f ${deb} Depends)
  set(depends_${name} "${OUT}")
endforeach()
foreach(check "quorl:libc6" "quorl:libcurl4" "quorl:adduser" "libquorl0:libstdc++6"
              "python3-quorl:libquorl0 (= ${VERSION})" "python3-quorl:python3 ("
              "libquorl-dev:libquorl0 (= ${VERSION})")
  string(REPLACE ":" ";" pair "${check}")
  list(GET pair 0 name)
  list(GET pair 1 needed)
  string(FIND "${depends_${name}}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${name} does not depend on ${needed}: Depends: ${depends_${name}}")
  endif()
endforeach()

set(root ${WORK_DIR}/root)
foreach(deb ${debs})
  run("dpkg -x" dpkg-deb -x ${deb} ${root})
endforeach()
foreach(file usr/bin/quorl usr/share/man/man1/quorl.1.gz usr/share/bash-completion/completions/quorl
             usr/lib/systemd/system/quorl.service usr/lib/sysusers.d/quorl.conf etc/quorl/quorl.conf
             usr/share/doc/quorl/copyright usr/include/quorl/quorl.h)
  if(NOT EXISTS ${root}/${file})
    message(FATAL_ERROR "the packages hold no /${file}")
  endif()
endforeach()
file(READ ${root}/usr/lib/systemd/system/quorl.service unit)
foreach(needed "User=quorl" "--bind 127.0.0.1" "QUORL_CONFIG=/etc/quorl/quorl.conf" "ExecStart=/usr/bin/quorl serve")
  string(FIND "${unit}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the unit lacks ${needed}")
  endif()
endforeach()
file(GLOB_RECURSE libs ${root}/usr/lib/*libquorl.so.0)
list(GET libs 0 lib)
get_filename_component(libdir ${lib} DIRECTORY)

# The digest of "secret", from the tool and from the Python module.
set(digest 5ebe2294ecd0e0f08eab7690d2a6ee69)
run("the unpacked tool" ${root}/usr/bin/quorl digest secret)
if(NOT OUT MATCHES "${digest}")
  message(FATAL_ERROR "the unpacked tool printed: ${OUT}")
endif()
run("import quorl" ${CMAKE_COMMAND} -E env PYTHONPATH=${root}/usr/lib/python3/dist-packages LD_LIBRARY_PATH=${libdir}
  PYTHONDONTWRITEBYTECODE=1 ${PYTHON} -c "import quorl\nprint(quorl.__file__)\nprint(quorl.EncryptPassword('secret'))")
if(NOT OUT MATCHES "^${root}/usr/lib/python3/dist-packages/quorl/" OR NOT OUT MATCHES "${digest}")
  message(FATAL_ERROR "the unpacked module printed: ${OUT}")
endif()

# A host built against the unpacked libquorl-dev.
run("configuring the host" ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/host -B ${WORK_DIR}/host
  -DCMAKE_PREFIX_PATH=${root}/usr -DCMAKE_BUILD_TYPE=Release)
run("building the host" ${CMAKE_COMMAND} --build ${WORK_DIR}/host)
run("the host" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${libdir} ${WORK_DIR}/host/quorl_host)
if(NOT OUT MATCHES "quorl ${VERSION}" OR NOT OUT MATCHES "${digest}")
  message(FATAL_ERROR "the host printed: ${OUT}")
endif()
message(STATUS "the packages install and work")
