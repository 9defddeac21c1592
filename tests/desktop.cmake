# The desktop program as a user meets it: the real window under Xvfb, clicked and
# typed at with xdotool (tests/xvfb.sh), and the installed tree.
qv_window_test(WindowScalesEveryPagePixelEqually ${CMAKE_CURRENT_SOURCE_DIR}/window_scale_test.sh $<TARGET_FILE:shell>)
qv_window_test(WindowLeavesTheHostPointerFree ${CMAKE_CURRENT_SOURCE_DIR}/window_pointer_test.sh $<TARGET_FILE:shell>)
qv_window_test(WindowRecordingReplaysHeadless ${CMAKE_CURRENT_SOURCE_DIR}/window_record_test.sh $<TARGET_FILE:shell>
               $<TARGET_FILE:engine_m_banded>)
qv_window_test(WindowIdleStillAnswers ${CMAKE_CURRENT_SOURCE_DIR}/window_idle_test.sh $<TARGET_FILE:shell>)
foreach(case engine submenu)
  qv_window_test(WindowLostDisplayEndsTheShell_${case} ${CMAKE_CURRENT_SOURCE_DIR}/window_lost_test.sh
                 $<TARGET_FILE:shell> $<TARGET_FILE:test_engine> ${case})
endforeach()

qv_test(desktop_test SOURCES desktop_test.cpp LIBS qv_test_harness qv_machine)
add_dependencies(desktop_test shell)

if(TARGET icon)
  add_test(NAME InstallTreeAndLauncher COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(InstallTreeAndLauncher PROPERTIES TIMEOUT 300 LABELS install)
endif()

# The Debian package, built hardened in a tree of its own inside this one.
if(TARGET icon)
  add_test(NAME DebianPackageInstallsRunsAndRemoves
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package_test.sh ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/package-tree
                   ${QV_BIN_DIR})
  set_tests_properties(DebianPackageInstallsRunsAndRemoves PROPERTIES TIMEOUT 900 LABELS install PROCESSORS 4)
endif()
