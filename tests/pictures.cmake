add_library(qv_pictures_test_support STATIC pictures_support.cpp)
target_link_libraries(qv_pictures_test_support PUBLIC qv_test_harness PRIVATE qv_png_read)

qv_test(pictures_file_test SOURCES pictures_file_test.cpp LIBS qv_pictures_test_support qv_test_harness qv_shell
        LABELS quick soft_extended)
add_dependencies(pictures_file_test shell examples)

qv_test(pictures_export_test SOURCES pictures_export_test.cpp LIBS qv_pictures_test_support qv_test_harness qv_shell)
add_dependencies(pictures_export_test shell)

qv_test(pictures_colour_test SOURCES pictures_colour_test.cpp LIBS qv_pictures_test_support qv_test_harness qv_shell)
add_dependencies(pictures_colour_test shell)
