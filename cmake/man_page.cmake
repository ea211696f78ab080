# Makes the manual page of the quorl tool with help2man: the tool's own
# --help and --version, and a COMMANDS section holding the --help of every
# command (and of the commands inside a command group).
# Arguments: TOOL, HELP2MAN, OUTPUT, WORK_DIR, STATIC_SECTIONS.
file(MAKE_DIRECTORY ${WORK_DIR})

# The command names listed under "Subcommands:" in a help text.
function(quorl_subcommands help out_var)
  # A ';' inside a description would split its line as a list element.
  string(REPLACE ";" "," help "${help}")
  string(REPLACE "\n" ";" lines "${help}")
  set(in_list OFF)
  set(names)
  foreach(line IN LISTS lines)
    if(line MATCHES "^Subcommands:")
      set(in_list ON)
    elseif(in_list AND line MATCHES "^  ([a-z][a-z-]*)")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(in_list AND NOT line MATCHES "^ ")
      set(in_list OFF)
    endif()
  endforeach()
  set(${out_var} ${names} PARENT_SCOPE)
endfunction()

# roff text of a help text, shown as it is.
function(quorl_roff text out_var)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out_var} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE top RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed")
endif()
quorl_subcommands("${top}" commands)
set(section "[COMMANDS]\n")
foreach(cmd IN LISTS commands)
  execute_process(COMMAND ${TOOL} ${cmd} --help OUTPUT_VARIABLE help)
  quorl_roff("${help}" roff)
  string(APPEND section ".SS \"quorl ${cmd}\"\n${roff}")
  quorl_subcommands("${help}" inner)
  foreach(sub IN LISTS inner)
    execute_process(COMMAND ${TOOL} ${cmd} ${sub} --help OUTPUT_VARIABLE help)
    quorl_roff("${help}" roff)
    string(APPEND section ".SS \"quorl ${cmd} ${sub}\"\n${roff}")
  endforeach()
endforeach()
# The sections help texts cannot give: exit status, environment, files and
# examples.
file(READ ${STATIC_SECTIONS} static)
file(WRITE ${WORK_DIR}/commands.h2m "${section}\n${static}")

execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr
    --name "the Quorl library's command-line tool"
    --include ${WORK_DIR}/commands.h2m --output ${OUTPUT} ${TOOL}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${TOOL}")
endif()
