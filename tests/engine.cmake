# The engine programs: their routines, their parameter reader, the programs run as
# child processes on a shared screen, and the fast path held to the reference loop.
qv_test(engine_video_test SOURCES engine_video_test.cpp LIBS qv_engine)
qv_test(engine_parameter_test SOURCES engine_parameter_test.cpp LIBS qv_engine qv_test_harness)
qv_test(engine_program_test SOURCES engine_program_test.cpp LIBS qv_engine qv_test_harness)
add_dependencies(engine_program_test engine_j_banded engine_m_banded engine_j_cyclic engine_m_cyclic)
qv_test(engine_fast_test SOURCES engine_fast_test.cpp LIBS qv_engine)
