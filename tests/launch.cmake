qv_test(launch_test SOURCES launch_test.cpp LIBS qv_test_harness)
add_dependencies(launch_test shell)
