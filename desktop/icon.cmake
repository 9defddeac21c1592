# Runs at build time: the shell, headless, draws the icon's picture in a folder
# of its own, and make_icon cuts it out.
#   cmake -DSHELL=... -DENGINE=... -DMAKE_ICON=... -DSCRIPT=... -DWORK=... -DOUT=... -P icon.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${ENGINE} DESTINATION ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env QUORVELIXAN_SCRIPT=${SCRIPT} ${SHELL}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE shell_result OUTPUT_QUIET)
if(NOT EXISTS ${WORK}/screen.png)
  message(FATAL_ERROR "the shell drew no picture for the icon (${shell_result})")
endif()
execute_process(COMMAND ${MAKE_ICON} ${WORK}/screen.png 128 ${OUT} RESULT_VARIABLE icon_result)
if(NOT icon_result EQUAL 0)
  message(FATAL_ERROR "make_icon failed")
endif()
