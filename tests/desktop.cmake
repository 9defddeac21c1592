# The desktop program as a user meets it: the real window under Xvfb, clicked and
# typed at with xdotool (tests/xvfb.sh), and the installed tree.
find_package(X11 REQUIRED)
add_executable(window_look programs/window_look.c)
target_link_libraries(window_look PRIVATE X11::X11)
set_target_properties(window_look PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_test(NAME WindowScalesEveryPagePixelEqually COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window_scale_test.sh
                                                        $<TARGET_FILE:shell>)
add_test(NAME WindowLeavesTheHostPointerFree COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window_pointer_test.sh
                                                      $<TARGET_FILE:shell>)
add_test(NAME WindowRecordingReplaysHeadless COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window_record_test.sh $<TARGET_FILE:shell>
                                    $<TARGET_FILE:engine_m_banded>)
add_test(NAME WindowIdleStillAnswers COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window_idle_test.sh $<TARGET_FILE:shell>)
foreach(case engine submenu)
  add_test(NAME WindowLostDisplayEndsTheShell_${case}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window_lost_test.sh $<TARGET_FILE:shell> $<TARGET_FILE:test_engine> ${case})
endforeach()
set(QV_WINDOW_TESTS WindowScalesEveryPagePixelEqually WindowLeavesTheHostPointerFree WindowRecordingReplaysHeadless
    WindowLostDisplayEndsTheShell_engine WindowLostDisplayEndsTheShell_submenu WindowOpensAndExitEnds
    WindowClosedWhileAnEngineRuns WindowIdleStillAnswers)
set_tests_properties(${QV_WINDOW_TESTS} PROPERTIES TIMEOUT 300 ENVIRONMENT QV_WINDOW_LOOK=$<TARGET_FILE:window_look>
                     LABELS window)

qv_test(desktop_test SOURCES desktop_test.cpp LIBS qv_test_harness qv_machine)
add_dependencies(desktop_test shell)

if(TARGET icon)
  add_test(NAME InstallTreeAndLauncher COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(InstallTreeAndLauncher PROPERTIES TIMEOUT 300 LABELS install)
endif()
