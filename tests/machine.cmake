qv_test(machine_graph_test SOURCES machine_graph_test.cpp LIBS qv_machine)
qv_test(machine_input_test SOURCES machine_input_test.cpp LIBS qv_shell)
qv_test(machine_wildcards_test SOURCES machine_wildcards_test.cpp LIBS qv_machine_core)
qv_test(machine_processors_test SOURCES machine_processors_test.cpp LIBS qv_machine_core)
# The software extended type held against the x87 unit (x86-64 only), and the same
# cases run in WebAssembly when emscripten and node are there.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  qv_test(machine_extended_test SOURCES machine_extended_test.cpp LIBS qv_machine_core)
  add_executable(extended_vectors extended_vectors.cpp)
  target_link_libraries(extended_vectors PRIVATE qv_engine)
  set_target_properties(extended_vectors PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  find_program(QV_EMXX em++)
  find_program(QV_NODE node)
  if(QV_EMXX AND QV_NODE AND NOT WIN32)
    add_test(NAME SoftExtendedInWebAssembly
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/extended_wasm.sh $<TARGET_FILE:extended_vectors> ${CMAKE_SOURCE_DIR})
    set_tests_properties(SoftExtendedInWebAssembly PROPERTIES TIMEOUT 300 LABELS web)
  endif()
endif()
# The PNG encoder that every screenshot goes through, read back by libpng.
qv_test(machine_png_test SOURCES machine_png_test.cpp LIBS qv_machine qv_png_read)
if(NOT WIN32)
  qv_test(machine_signals_test SOURCES machine_signals_test.cpp LIBS qv_machine)
endif()
