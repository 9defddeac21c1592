qv_test(machine_graph_test SOURCES machine_graph_test.cpp LIBS qv_machine)
qv_test(machine_input_test SOURCES machine_input_test.cpp LIBS qv_shell)
# The software extended type held against the x87 unit (x86-64 only).
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  qv_test(machine_extended_test SOURCES machine_extended_test.cpp LIBS qv_machine_core)
endif()
