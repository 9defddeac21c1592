# Runs at build time: the shell, headless, draws one example in a folder of its
# own and saves it; a screenshot of it stays in that folder for looking at.
#   cmake -DSHELL=... -DENGINE=... -DNAME=... -DVIEW=XSTART,XSTOP,YSTART,YSTOP,XPIVOT,YPIVOT,DETAIL
#         -DWORK=... -DOUT=... -P example.cmake
string(REPLACE "," ";" VIEW "${VIEW}")
list(LENGTH VIEW n)
if(NOT n EQUAL 7)
  message(FATAL_ERROR "${NAME}: a view is six numbers and a detail, not ${VIEW}")
endif()
list(GET VIEW 6 detail)
get_filename_component(engine ${ENGINE} NAME_WE)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${ENGINE} DESTINATION ${WORK})

# The menu's buttons and the picker's name box and ENTER, as a user clicks them;
# the fixed clock gives every build the same file.
set(script "clock 2000-01-01 12:00:00\nwait 300\n")
string(APPEND script "click 55 123\nwait 200\nclick 327 104\nwait 20\ntype ${engine}\nkey Enter\nwait 50\nclick 425 111\nwait 300\n")
string(APPEND script "click 155 83\nwait 200\nclick 327 132\nwait 50\nclick 425 111\nwait 50\n")
foreach(i RANGE 5)
  list(GET VIEW ${i} value)
  string(APPEND script "type ${value}\nkey Enter\n")
endforeach()
string(APPEND script "wait 200\n")
string(APPEND script "click 155 103\nwait 200\nclick 327 104\nwait 20\ntype ${detail}\nkey Enter\nwait 50\nclick 425 111\nwait 300\n")
string(APPEND script "click 155 123\nwait 500\n")
string(APPEND script "click 55 83\nwait 200\nclick 327 104\nwait 20\ntype ${NAME}\nkey Enter\nwait 50\nclick 425 111\nwait 1000\n")
string(APPEND script "screenshot ${NAME}.png\n")
file(WRITE ${WORK}/script.txt "${script}")

# EMULATOR: what runs a cross-built shell (wine for the Windows build), or nothing.
execute_process(COMMAND ${CMAKE_COMMAND} -E env QUORVELIXAN_SCRIPT=script.txt ${EMULATOR} ${SHELL}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT EXISTS ${WORK}/${NAME}.FRC)
  message(FATAL_ERROR "the shell saved no ${NAME}.FRC (${result})")
endif()
file(MAKE_DIRECTORY ${OUT})
file(COPY ${WORK}/${NAME}.FRC DESTINATION ${OUT})
