qv_test(machine_graph_test SOURCES machine_graph_test.cpp LIBS qv_machine)
qv_test(machine_input_test SOURCES machine_input_test.cpp LIBS qv_shell)
qv_test(machine_processors_test SOURCES machine_processors_test.cpp LIBS qv_machine_core)
