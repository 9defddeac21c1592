# tests/screen_points.txt as a header for the C++ harness: the table stays the one
# place that says where the tests click. Configuring again follows its changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/screen_points.txt)
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/screen_points.txt lines REGEX "^[a-z]")
set(buttons "")
set(body "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " +" ";" f "${line}")
  list(GET f 0 kind)
  if(kind STREQUAL "button")
    list(GET f 1 number)
    list(GET f 3 x)
    list(GET f 4 y)
    math(EXPR expected "${number} - 1")
    list(LENGTH buttons have)
    if(NOT have EQUAL expected)
      message(FATAL_ERROR "screen_points.txt: button ${number} out of order")
    endif()
    list(APPEND buttons "{${x}, ${y}}")
  elseif(kind STREQUAL "point")
    list(GET f 1 name)
    list(GET f 2 x)
    list(GET f 3 y)
    string(APPEND body "constexpr Point k${name}{${x}, ${y}};\n")
  elseif(kind STREQUAL "value")
    list(GET f 1 name)
    list(GET f 2 n)
    string(APPEND body "constexpr int k${name} = ${n};\n")
  else()
    message(FATAL_ERROR "screen_points.txt: a line of an unknown kind: ${line}")
  endif()
endforeach()
list(JOIN buttons ", " buttons)
set(QV_SCREEN_POINTS_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${QV_SCREEN_POINTS_DIR}/tests/screen_points.h CONTENT
"#pragma once
// Made by tests/screen_points.cmake from tests/screen_points.txt: edit that.
namespace qvtest::points {
struct Point {
  int x, y;
};
// The main-menu buttons by number, 1 EXIT to 10 MAKE; [0] is no button.
constexpr Point kButtons[] = {{0, 0}, @buttons@};
@body@}  // namespace qvtest::points
" @ONLY)
