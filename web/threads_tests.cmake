# The tree with threads (QV_WEB_THREADS): the engines' column loop on the module's
# Web Workers, under node (the page's tree runs it: engine_draw_test_wasm_threads).
if(NOT BUILD_TESTING)
  return()
endif()
set(QV_GTEST_SRC /usr/src/googletest/googletest)
add_library(qv_web_gtest STATIC ${QV_GTEST_SRC}/src/gtest-all.cc)  # the test has its own main
target_include_directories(qv_web_gtest SYSTEM PUBLIC ${QV_GTEST_SRC}/include PRIVATE ${QV_GTEST_SRC})
target_compile_options(qv_web_gtest PRIVATE -w)
add_executable(engine_draw_test_wasm_threads ${CMAKE_SOURCE_DIR}/tests/engine_draw_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/web/page_workers_test.cpp)
target_link_libraries(engine_draw_test_wasm_threads PRIVATE qv_engine qv_web_gtest)
target_include_directories(engine_draw_test_wasm_threads PRIVATE ${CMAKE_SOURCE_DIR}/tests)
set_target_properties(engine_draw_test_wasm_threads PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
# Three workers whatever the machine: the test's pool, as threads.js makes the page's.
target_link_options(engine_draw_test_wasm_threads PRIVATE -pthread -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH
  -sNODERAWFS -sEXIT_RUNTIME -sASYNCIFY -sPTHREAD_POOL_SIZE=qvPageWorkers -Wno-pthreads-mem-growth
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/tests/web/node_machine.js"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/tests/web/node_workers.js")
set_property(TARGET engine_draw_test_wasm_threads APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/tests/web/node_machine.js ${CMAKE_SOURCE_DIR}/tests/web/node_workers.js)
