qv_test(shell_screen_test SOURCES shell_screen_test.cpp LIBS qv_test_harness qv_machine)
add_dependencies(shell_screen_test shell)

# The real window under Xvfb, clicked with xdotool.
if(NOT WIN32)
  add_test(NAME WindowOpensAndExitEnds COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/window_test.sh $<TARGET_FILE:shell>
                                               ${CMAKE_SOURCE_DIR}/desktop/quorvelixan.desktop)
  set_tests_properties(WindowOpensAndExitEnds PROPERTIES TIMEOUT 300)
endif()

qv_test(number_text_test SOURCES number_text_test.cpp LIBS qv_shell qv_test_harness LABELS quick soft_extended)
