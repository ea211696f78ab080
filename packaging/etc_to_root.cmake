# Run by CPack on its staging folders before the packages are made: the
# files installed under <prefix>/etc belong in /etc.
file(GLOB staged_etc LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*${CPACK_PACKAGING_INSTALL_PREFIX}/etc"
  "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/etc")
foreach(dir ${staged_etc})
  string(LENGTH "${CPACK_PACKAGING_INSTALL_PREFIX}/etc" tail_length)
  string(LENGTH "${dir}" dir_length)
  math(EXPR root_length "${dir_length} - ${tail_length}")
  string(SUBSTRING "${dir}" 0 ${root_length} root)
  file(MAKE_DIRECTORY "${root}/etc")
  file(GLOB entries "${dir}/*")
  foreach(entry ${entries})
    get_filename_component(name "${entry}" NAME)
    file(RENAME "${entry}" "${root}/etc/${name}")
  endforeach()
  file(REMOVE_RECURSE "${dir}")
endforeach()
