# SIZE, DETAIL and their placeholder submenus, end to end in the headless machine.
qv_test(picker_size_test SOURCES picker_size_test.cpp LIBS qv_test_harness qv_shell LABELS quick soft_extended)
add_dependencies(picker_size_test shell)
qv_test(picker_mapping_test SOURCES picker_mapping_test.cpp LIBS qv_shell LABELS quick soft_extended)
qv_test(picker_detail_test SOURCES picker_detail_test.cpp LIBS qv_test_harness qv_shell)
add_dependencies(picker_detail_test shell)
qv_test(picker_placeholder_test SOURCES picker_placeholder_test.cpp LIBS qv_test_harness qv_shell)
add_dependencies(picker_placeholder_test shell)
