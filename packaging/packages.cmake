# The Debian packages, made by CPack from the install rules' components:
#   libquorl0      lib      the shared library
#   libquorl-dev   dev      headers, CMake package and pkg-config files, the link
#   quorl          tool     the tool and object server, manual, completion,
#                           systemd unit, sysusers snippet, /etc/quorl/quorl.conf
#   python3-quorl  python   the Python module
# scripts/package.sh configures a build for the prefix /usr and runs cpack.
# Each package carries the copyright file and a changelog under
# /usr/share/doc/<package>; dependencies on other packages come from
# dpkg-shlibdeps, the ones between these packages from the versions here.

set(QUORL_DEB_MAINTAINER "Quorl developers <packages@quorl.invalid>" CACHE STRING
  "The Maintainer field of the Debian packages (name <address>)")
set(QUORL_DEB_LIB libquorl${PROJECT_VERSION_MAJOR})
set(QUORL_DEB_VERSION ${PROJECT_VERSION})
set(QUORL_DEB_COMPONENTS lib dev)
if(QUORL_BUILD_TOOLS)
  list(APPEND QUORL_DEB_COMPONENTS tool)
endif()
if(QUORL_BUILD_PYTHON)
  list(APPEND QUORL_DEB_COMPONENTS python)
endif()
set(QUORL_DEB_NAME_lib ${QUORL_DEB_LIB})
set(QUORL_DEB_NAME_dev libquorl-dev)
set(QUORL_DEB_NAME_tool quorl)
set(QUORL_DEB_NAME_python python3-quorl)

# The documentation files Debian asks of every package, made at build time.
set(QUORL_DEB_DOC_DIR ${PROJECT_BINARY_DIR}/deb-doc)
# (SOURCE_DATE_EPOCH, when set, fixes the date.)
string(TIMESTAMP QUORL_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(component ${QUORL_DEB_COMPONENTS})
  set(package ${QUORL_DEB_NAME_${component}})
  set(dir ${QUORL_DEB_DOC_DIR}/${package})
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/changelog
    "${package} (${QUORL_DEB_VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${QUORL_DEB_VERSION}.\n\n"
    " -- ${QUORL_DEB_MAINTAINER}  ${QUORL_DEB_DATE}\n")
  add_custom_command(OUTPUT ${dir}/changelog.gz
    COMMAND gzip -9nkf ${dir}/changelog
    DEPENDS ${dir}/changelog)
  list(APPEND QUORL_DEB_DOC_OUTPUTS ${dir}/changelog.gz)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${dir}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
endforeach()
add_custom_target(quorl_deb_docs ALL DEPENDS ${QUORL_DEB_DOC_OUTPUTS})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorl)
set(CPACK_PACKAGE_VERSION ${QUORL_DEB_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUORL_DEB_MAINTAINER}")
set(CPACK_PACKAGE_VENDOR "Quorl")
# Each package's description: its synopsis line, then paragraphs (CPack
# indents them and marks the empty lines).
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${QUORL_DEB_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE "")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library of this build satisfies the others' need of it (below).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

foreach(component ${QUORL_DEB_COMPONENTS})
  string(TOUPPER ${component} C)
  set(CPACK_DEBIAN_${C}_PACKAGE_NAME ${QUORL_DEB_NAME_${component}})
  set(CPACK_DEBIAN_${C}_FILE_NAME DEB-DEFAULT)
endforeach()

set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
# The loader's cache is refreshed by dpkg's trigger.
set(CPACK_DEBIAN_LIB_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
set(CPACK_COMPONENT_LIB_DESCRIPTION "training and assessment object model - shared library
Quorl is the data model and persistence of a computer-skills training and
assessment product: curriculum, question pools, exams and attempts,
lessons, the roster and course-server reporting. Every object reads and
writes itself as an XML document, in a local file or on an object server.

This package holds the shared library.")

set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${QUORL_DEB_LIB} (= ${QUORL_DEB_VERSION}), libpugixml-dev")
set(CPACK_COMPONENT_DEV_DESCRIPTION "training and assessment object model - development files
Quorl is the data model and persistence of a computer-skills training and
assessment product: curriculum, question pools, exams and attempts,
lessons, the roster and course-server reporting. Every object reads and
writes itself as an XML document, in a local file or on an object server.

This package holds the headers, the CMake package (find_package(Quorl))
and the pkg-config file (quorl) for building hosts against the library.")

set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
# The user is made by systemd-sysusers where systemd is, by adduser elsewhere.
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_TOOL_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles
  ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
# The settings file goes to /etc, outside the packages' prefix.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/etc_to_root.cmake)
set(CPACK_DEBIAN_TOOL_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_TOOL_DESCRIPTION "training and assessment object model - tool and object server
Quorl is the data model and persistence of a computer-skills training and
assessment product: curriculum, question pools, exams and attempts,
lessons, the roster and course-server reporting. Every object reads and
writes itself as an XML document, in a local file or on an object server.

This package holds the quorl tool (the library's operations for scripts
and administrators) and the object server (quorl serve), with a systemd
unit that runs it as the user quorl on 127.0.0.1, its settings in
/etc/quorl/quorl.conf.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
  "${QUORL_DEB_LIB} (= ${QUORL_DEB_VERSION}), python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}~), python3 (<< ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}.99)")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "training and assessment object model - Python 3 module
Quorl is the data model and persistence of a computer-skills training and
assessment product: curriculum, question pools, exams and attempts,
lessons, the roster and course-server reporting. Every object reads and
writes itself as an XML document, in a local file or on an object server.

This package holds the Python module quorl: every class of the library,
collections with Python's protocol, late-bound calls by member name.")

# The shared library's own package carries no dependency on itself.
set(CPACK_DEBIAN_LIB_PACKAGE_DEPENDS "")

include(CPack)

# The packages are built, checked and used from an unpacked root by a test
# (not under the sanitizers, whose binaries run only with their runtimes).
if(QUORL_BUILD_TESTS AND QUORL_BUILD_TOOLS AND QUORL_BUILD_PYTHON AND BUILD_SHARED_LIBS AND NOT QUORL_SANITIZE)
  add_test(NAME DebianPackages COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/packages-test -DVERSION=${QUORL_DEB_VERSION}
    -DPYTHON=${Python_EXECUTABLE} -P ${PROJECT_SOURCE_DIR}/packaging/packages_test.cmake)
  set_tests_properties(DebianPackages PROPERTIES TIMEOUT 600 LABELS packages)
endif()
