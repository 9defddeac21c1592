# The engine programs: their routines, their parameter reader, the programs run as
# child processes on a shared screen, and the fast path held to the reference loop.
qv_test(engine_video_test SOURCES engine_video_test.cpp LIBS qv_engine)
qv_test(engine_draw_test SOURCES engine_draw_test.cpp LIBS qv_engine)
qv_test(engine_parameter_test SOURCES engine_parameter_test.cpp LIBS qv_engine qv_test_harness)
qv_test(engine_program_test SOURCES engine_program_test.cpp LIBS qv_engine qv_test_harness LABELS quick soft_extended)
add_dependencies(engine_program_test engine_j_banded engine_m_banded engine_j_cyclic engine_m_cyclic)
# Every benchmark view whole is a long run; in software it takes minutes.
qv_test(engine_fast_test SOURCES engine_fast_test.cpp LIBS qv_engine LABELS quick soft_extended
        LONG EngineFastPath.TheBenchmarkViewsAgreeEverywhere)
# Every engine start would pay for a library's load-time work, and for the loader:
# Highway is used as headers only, and outside the sanitizer builds each engine is
# linked whole, needing no shared library at all.
if(WIN32)
  # On Windows: the system's own libraries and nothing else.
  set(QV_ENGINE_LIBRARIES_CHECK
      "x86_64-w64-mingw32-objdump -p \"$1\" | grep -qi 'DLL Name: kernel32' && ! x86_64-w64-mingw32-objdump -p \"$1\" | sed -n 's/.*DLL Name: //p' | grep -viE '^(kernel32|msvcrt|api-ms-win-[a-z0-9-]+)[.]dll$'")
elseif(QV_SANITIZE)
  set(QV_ENGINE_LIBRARIES_CHECK "readelf -d \"$1\" | grep NEEDED && ! readelf -d \"$1\" | grep -q libhwy")
else()
  set(QV_ENGINE_LIBRARIES_CHECK "readelf -h \"$1\" | grep -q 'Type: *EXEC' && ! readelf -d \"$1\" | grep -q NEEDED")
endif()
foreach(engine engine_m_banded engine_m_cyclic engine_j_banded engine_j_cyclic)
  add_test(NAME ${engine}_needs_no_shared_library
           COMMAND sh -c "${QV_ENGINE_LIBRARIES_CHECK}" sh $<TARGET_FILE:${engine}>)
  set_tests_properties(${engine}_needs_no_shared_library PROPERTIES LABELS quick)
endforeach()
# The whole-MAKE benchmark still runs MAKE as the shell does and gets the reference's
# pixels (its exit code says so); one run of a short view, nothing timed.
if(TARGET engine_bench_make)
  add_test(NAME engine_bench_make_gets_the_reference_pixels COMMAND engine_bench_make --runs=1 dust)
  set_tests_properties(engine_bench_make_gets_the_reference_pixels PROPERTIES LABELS quick)
endif()

# The engines' small C library reads numbers as the system's does, and their threads on
# it share a static and start apart (cmake/small_libc.cmake).
if(QV_SMALL_LIBC)
  foreach(program read_numbers small_workers)
    add_executable(${program} programs/${program}.cpp)
    qv_small_libc_program(${program})
    target_link_libraries(${program} PRIVATE qv_machine_core_small)
    target_link_options(${program} PRIVATE -static)
    set_target_properties(${program} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  endforeach()
  qv_test(engine_small_libc_test SOURCES engine_small_libc_test.cpp LIBS qv_machine_core LABELS quick soft_extended)
  target_compile_definitions(engine_small_libc_test PRIVATE QV_READ_NUMBERS="$<TARGET_FILE:read_numbers>"
                             QV_SMALL_WORKERS="$<TARGET_FILE:small_workers>")
  add_dependencies(engine_small_libc_test read_numbers small_workers)
endif()
