# The Windows download: a zip (cpack -G ZIP in build-windows/) holding the starter
# QUORVELIXAN.EXE, and beside it the folders programs (the shell and the four
# engines), palettes, pictures (the examples) and docs (the guide). The starter
# opens the explorer in Documents\QUORVELIXAN (desktop/windows/starter.cpp).

# The icon, the one the Linux build draws with the program itself (its
# desktop/quorvelixan.png), as an icon resource of the shell and the starter.
set(QV_LINUX_ICON ${CMAKE_SOURCE_DIR}/build-test/desktop/quorvelixan.png CACHE FILEPATH
    "the Linux build's drawn icon (preset test)")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QV_ICO ${CMAKE_BINARY_DIR}/desktop/quorvelixan.ico)
add_custom_command(
  OUTPUT ${QV_ICO}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/png_to_ico.py ${QV_LINUX_ICON} ${QV_ICO}
  DEPENDS ${QV_LINUX_ICON} ${CMAKE_SOURCE_DIR}/cmake/png_to_ico.py
  COMMENT "The icon as a Windows icon file")
configure_file(${CMAKE_SOURCE_DIR}/desktop/windows/quorvelixan.rc.in ${CMAKE_BINARY_DIR}/desktop/quorvelixan.rc @ONLY)
add_custom_target(windows_icon DEPENDS ${QV_ICO})
enable_language(RC)
target_sources(shell PRIVATE ${CMAKE_BINARY_DIR}/desktop/quorvelixan.rc)
add_dependencies(shell windows_icon)

add_executable(starter ${CMAKE_SOURCE_DIR}/desktop/windows/starter.cpp ${CMAKE_BINARY_DIR}/desktop/quorvelixan.rc)
set_target_properties(starter PROPERTIES OUTPUT_NAME QUORVELIXAN)
add_dependencies(starter windows_icon)
# A program of the desktop: started from Explorer it opens no console window.
target_link_options(starter PRIVATE -municode -mwindows)
target_link_libraries(starter PRIVATE bcrypt shell32 ole32)

install(TARGETS starter RUNTIME DESTINATION .)
install(TARGETS shell engine_m_banded engine_m_cyclic engine_j_banded engine_j_cyclic RUNTIME DESTINATION programs)
file(GLOB QV_PALETTES ${CMAKE_SOURCE_DIR}/palettes/*.PAL)
install(FILES ${QV_PALETTES} DESTINATION palettes)
install(FILES ${QV_EXAMPLE_FILES} DESTINATION pictures)
file(GLOB QV_GUIDE_PICTURES ${CMAKE_SOURCE_DIR}/docs/*.png)
install(FILES ${CMAKE_SOURCE_DIR}/docs/guide.md ${QV_GUIDE_PICTURES} DESTINATION docs)
if(EXISTS ${CMAKE_SOURCE_DIR}/LICENSE)
  install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME QUORVELIXAN)
set(CPACK_PACKAGE_FILE_NAME QUORVELIXAN-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "An explorer of Julia and Mandelbrot sets")
