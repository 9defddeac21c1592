qv_test(launch_test SOURCES launch_test.cpp LIBS qv_test_harness qv_machine_core)
add_dependencies(launch_test shell engine_m_banded)
