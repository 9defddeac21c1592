# Programs that misbehave, hostile files and names, endurance.
add_executable(test_engine programs/test_engine.cpp)
target_link_libraries(test_engine PRIVATE qv_machine_core)
set_target_properties(test_engine PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

qv_test(reliability_test SOURCES reliability_test.cpp LIBS qv_pictures_test_support qv_test_harness)
add_dependencies(reliability_test shell test_engine engine_m_banded)
target_compile_definitions(reliability_test PRIVATE QV_TEST_ENGINE="$<TARGET_FILE:test_engine>")

# The window closed while an engine runs, under Xvfb.
add_executable(close_window programs/close_window.c)
target_link_libraries(close_window PRIVATE X11::X11)
set_target_properties(close_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
qv_window_test(WindowClosedWhileAnEngineRuns ${CMAKE_CURRENT_SOURCE_DIR}/window_engine_test.sh $<TARGET_FILE:shell>
               $<TARGET_FILE:test_engine> $<TARGET_FILE:close_window>)

qv_test(reliability_faults_test SOURCES reliability_faults_test.cpp LIBS qv_pictures_test_support qv_test_harness
        LABELS fault)
add_dependencies(reliability_faults_test shell engine_m_banded engine_j_banded engine_m_cyclic engine_j_cyclic)

# A hostile folder: planted links and special files, two shells at one name,
# signals, and engines that break the rules of the lent screen.
qv_test(hostile_test SOURCES hostile_test.cpp LIBS qv_pictures_test_support qv_test_harness qv_shell PNG::PNG)
add_dependencies(hostile_test shell test_engine engine_m_banded engine_j_cyclic)
target_compile_definitions(hostile_test PRIVATE QV_TEST_ENGINE="$<TARGET_FILE:test_engine>")

# What an engine starts or does to the screen, what the shell inherits, and the
# script runner's refusals and limits.
qv_test(containment_test SOURCES containment_test.cpp LIBS qv_pictures_test_support qv_test_harness)
add_dependencies(containment_test shell test_engine)
target_compile_definitions(containment_test PRIVATE QV_TEST_ENGINE="$<TARGET_FILE:test_engine>")
