# Writes the manual page of nimbet from the tool's own help with help2man, so the page cannot
# drift from the tool: help2man turns "nimbet --help" into the synopsis and options, and a
# COMMANDS section is added from each subcommand's "--help".
# cmake -DNIMBET=... -DHELP2MAN=... -DEXTRA=manpage.h2m -DWORK=dir -DOUTPUT=nimbet.1 -P manpage.cmake
foreach(var NIMBET HELP2MAN EXTRA WORK OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "manpage.cmake needs -D${var}=...")
  endif()
endforeach()

execute_process(COMMAND ${NIMBET} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nimbet --help failed")
endif()
# The subcommands are the first words of the lines that follow "Subcommands:".
string(REGEX REPLACE ".*\nSubcommands:\n" "" listing "${help}")
string(REGEX MATCHALL "(^|\n)  [a-z]+" names "${listing}")
string(REGEX REPLACE "[\n ]" "" names "${names}")

# roff treats a backslash as an escape, and a line that starts with "." or "'" as a request.
function(as_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${EXTRA} include_text)
string(APPEND include_text "\n[COMMANDS]\n")
foreach(name IN LISTS names)
  execute_process(COMMAND ${NIMBET} ${name} --help OUTPUT_VARIABLE command_help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "nimbet ${name} --help failed")
  endif()
  as_roff("${command_help}" command_help)
  string(APPEND include_text ".SS ${name}\n.nf\n${command_help}.fi\n")
endforeach()
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/nimbet.h2m "${include_text}")

execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 "--name=render Markdown documents and Nimbet packages to HTML, draw Mermaid diagrams" --include=${WORK}/nimbet.h2m
          --output=${OUTPUT} ${NIMBET}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed")
endif()
