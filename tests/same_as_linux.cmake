# The Windows build draws what the Linux build draws: for every example and every
# benchmark view, the shell of each build, driven headless the same way (TYPE,
# KEYBOARD, DETAIL, MAKE, SAVE: examples/example.cmake), must leave the same
# parameter file, the same saved picture and the same screenshot, byte for byte.
#   cmake -DLINUX_BIN=... -DWINDOWS_BIN=... -DEMULATOR=... -DEXAMPLES=NAME|ENGINE|VIEW;...
#         -DEXAMPLE_SCRIPT=... -DWORK=... -P same_as_linux.cmake
cmake_minimum_required(VERSION 3.22)
foreach(program shell engine_bench)
  if(NOT EXISTS ${LINUX_BIN}/${program})
    message(FATAL_ERROR "no ${LINUX_BIN}/${program}: build the Linux build (preset test) first")
  endif()
endforeach()
# The benchmark views as engine_bench lists them; each number shortened to what
# KEYBOARD takes (ten characters after the sign), still the same float for the
# engine, since the parameter file holds floats.
find_program(PYTHON python3 REQUIRED)
set(shorten [=[
import subprocess, sys
def short(text):
    v = float(text)
    for digits in range(9, 0, -1):
        s = ("%.*g" % (digits, abs(v))).replace("e-0", "e-").replace("e+0", "e").replace("e+", "e")
        if len(s) <= 10:
            return ("-" if v < 0 else "") + s
    sys.exit("no short form of " + text)
for line in subprocess.run([sys.argv[1], "--views"], check=True, capture_output=True, text=True).stdout.splitlines():
    f = line.split("\t")
    if len(f) == 9:
        print("%s|%s|%s" % (f[0], f[1], ",".join(short(x) for x in f[2:6] + f[7:9] + [f[6]])))
]=])
execute_process(COMMAND ${PYTHON} -c "${shorten}" ${LINUX_BIN}/engine_bench OUTPUT_VARIABLE listed RESULT_VARIABLE listing)
if(NOT listing EQUAL 0)
  message(FATAL_ERROR "the benchmark views could not be listed (${listing})")
endif()
string(REPLACE "\n" ";" listed "${listed}")
set(views ${EXAMPLES} ${listed})
list(FILTER views INCLUDE REGEX "[|]")

file(REMOVE_RECURSE ${WORK})
set(count 0)
set(differ "")
foreach(entry ${views})
  string(REPLACE "|" ";" e "${entry}")
  list(GET e 0 label)
  list(GET e 1 engine)
  list(GET e 2 view)
  math(EXPR count "${count} + 1")
  # The picker's name box takes a DOS name.
  set(name VIEW${count})
  foreach(build LINUX WINDOWS)
    if(build STREQUAL "LINUX")
      set(shell ${LINUX_BIN}/shell)
      set(emulator "")
    else()
      set(shell ${WINDOWS_BIN}/shell.exe)
      set(emulator ${EMULATOR})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DSHELL=${shell} -DENGINE=${${build}_BIN}/${engine}.EXE -DEMULATOR=${emulator}
                            -DNAME=${name} -DVIEW=${view} -DWORK=${WORK}/${build}-${name} -DOUT=${WORK}/${build}-saved
                            -P ${EXAMPLE_SCRIPT}
                    RESULT_VARIABLE drawn)
    if(NOT drawn EQUAL 0)
      message(FATAL_ERROR "${label}: the ${build} build drew nothing")
    endif()
  endforeach()
  foreach(file Fractal.dat ${name}.FRC ${name}.png)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/LINUX-${name}/${file} ${WORK}/WINDOWS-${name}/${file}
                    RESULT_VARIABLE same)
    if(NOT same EQUAL 0)
      list(APPEND differ "${label}: ${file}")
    endif()
  endforeach()
endforeach()
if(count LESS 12)
  message(FATAL_ERROR "only ${count} views: the examples and the benchmark views were not all found")
endif()
if(differ)
  string(REPLACE ";" "\n  " differ "${differ}")
  message(FATAL_ERROR "the Windows build's files differ from the Linux build's:\n  ${differ}")
endif()
message(STATUS "${count} views, the same files from both builds")
