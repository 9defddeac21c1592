qv_test(shell_screen_test SOURCES shell_screen_test.cpp LIBS qv_test_harness qv_machine)
add_dependencies(shell_screen_test shell)
qv_test(shell_date_time_test SOURCES shell_date_time_test.cpp LIBS qv_shell)

# The real window under Xvfb, clicked with xdotool.
qv_window_test(WindowOpensAndExitEnds ${CMAKE_CURRENT_SOURCE_DIR}/window_test.sh $<TARGET_FILE:shell>
               ${CMAKE_SOURCE_DIR}/desktop/quorvelixan.desktop)

qv_test(number_text_test SOURCES number_text_test.cpp LIBS qv_shell qv_test_harness LABELS quick soft_extended)
