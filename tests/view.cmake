# SIZE, DETAIL and their placeholder submenus, end to end in the headless machine.
qv_test(view_size_test SOURCES view_size_test.cpp LIBS qv_test_harness qv_shell LABELS quick soft_extended)
add_dependencies(view_size_test shell)
qv_test(view_mapping_test SOURCES view_mapping_test.cpp LIBS qv_shell LABELS quick soft_extended)
qv_test(view_detail_test SOURCES view_detail_test.cpp LIBS qv_test_harness qv_shell)
add_dependencies(view_detail_test shell)
qv_test(view_placeholder_test SOURCES view_placeholder_test.cpp LIBS qv_test_harness qv_shell)
add_dependencies(view_placeholder_test shell)
