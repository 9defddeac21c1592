# The Linux engines on a small C library (Debian's musl-dev), linked whole.
#
# Every MAKE starts an engine afresh. The system's C library, linked whole, spends
# most of such a start asking the processor about itself: 43 CPUID instructions
# for its string functions and cache sizes, each a trap to the hypervisor on a
# virtual machine (about 5 microseconds each on some). The small library asks
# nothing and starts in a fraction of the time; the engines' own choice of an
# instruction set asks the processor three questions.
#
# The engines are compiled against its headers with the compiler's own C++ headers
# (machine/linux/small_libc/ fills in what those take from the system's library),
# without exceptions, and linked with a specs file that puts its start and its
# library in place of the system's. The C++ run time's few pieces they need that
# come with exceptions are machine/linux/small_runtime.cpp. Everything else
# (the shell, the tests, which use the engines' code too) keeps the system's library.
#
#   QV_SMALL_LIBC   ON where the compiler is GCC for x86-64 and musl-dev is installed,
#                   and not in the sanitizer and fuzzing builds (their run times need
#                   the system's library); OFF: the engines linked whole on it instead.
#
# qv_small_libc_flavour(TARGET): compiles TARGET for the small library.
# qv_small_libc_program(TARGET): compiles the program TARGET for it and links it on it.

set(QV_MUSL_LIB /usr/lib/x86_64-linux-musl)
set(QV_MUSL_INCLUDE /usr/include/x86_64-linux-musl)
set(qv_small_libc_possible OFF)
if(CMAKE_SYSTEM_NAME STREQUAL Linux AND NOT EMSCRIPTEN AND CMAKE_CXX_COMPILER_ID STREQUAL GNU
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$" AND NOT QV_SANITIZE AND NOT QV_FUZZ)
  set(qv_small_libc_possible ON)
endif()
set(qv_small_libc_default OFF)
if(qv_small_libc_possible AND EXISTS ${QV_MUSL_LIB}/libc.a AND EXISTS ${QV_MUSL_INCLUDE}/stdlib.h)
  set(qv_small_libc_default ON)
endif()
option(QV_SMALL_LIBC "Link the Linux engines on musl (quicker starts)" ${qv_small_libc_default})
if(QV_SMALL_LIBC AND NOT qv_small_libc_possible)
  message(FATAL_ERROR "QV_SMALL_LIBC needs GCC for x86-64 Linux, without the sanitizers")
endif()
if(QV_SMALL_LIBC AND NOT EXISTS ${QV_MUSL_LIB}/libc.a)
  message(FATAL_ERROR "QV_SMALL_LIBC: ${QV_MUSL_LIB}/libc.a is missing: install Debian's musl-dev")
endif()
if(qv_small_libc_possible AND NOT QV_SMALL_LIBC)
  message(STATUS "The engines are linked on the system's C library: install musl-dev for quicker starts")
endif()

if(QV_SMALL_LIBC)
  # The compiler's C++ headers, in its own order: those it searches before the
  # system's C headers.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -xc++ -E -v /dev/null OUTPUT_QUIET ERROR_VARIABLE qv_search)
  string(REGEX MATCH "#include <\\.\\.\\.> search starts here:\n(.*)End of search list" qv_search "${qv_search}")
  string(REPLACE "\n" ";" qv_search "${CMAKE_MATCH_1}")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include OUTPUT_VARIABLE qv_gcc_include
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(QV_SMALL_LIBC_INCLUDES)
  foreach(dir ${qv_search})
    string(STRIP "${dir}" dir)
    if(dir MATCHES "/c\\+\\+/")
      # The configuration header comes from the target's folder of them (x86_64-linux-gnu/c++/N),
      # after ours, which takes out the waits only the system's library has.
      if(dir MATCHES "-linux-gnu/c\\+\\+/")
        list(APPEND QV_SMALL_LIBC_INCLUDES ${CMAKE_SOURCE_DIR}/machine/linux/small_libc)
      endif()
      list(APPEND QV_SMALL_LIBC_INCLUDES ${dir})
    endif()
  endforeach()
  if(NOT QV_SMALL_LIBC_INCLUDES MATCHES "small_libc")
    message(FATAL_ERROR "QV_SMALL_LIBC: the compiler's C++ headers were not found in: ${qv_search}")
  endif()
  # The compiler's own headers (the intrinsics), the small library's, and through a
  # folder that holds only them, Highway's and the kernel's.
  set(QV_SMALL_LIBC_HOST ${CMAKE_BINARY_DIR}/small-libc-include)
  file(MAKE_DIRECTORY ${QV_SMALL_LIBC_HOST})
  foreach(dir hwy linux asm-generic)
    if(NOT EXISTS ${QV_SMALL_LIBC_HOST}/${dir})
      file(CREATE_LINK /usr/include/${dir} ${QV_SMALL_LIBC_HOST}/${dir} SYMBOLIC)
    endif()
  endforeach()
  if(NOT EXISTS ${QV_SMALL_LIBC_HOST}/asm)
    file(CREATE_LINK /usr/include/x86_64-linux-gnu/asm ${QV_SMALL_LIBC_HOST}/asm SYMBOLIC)
  endif()
  list(APPEND QV_SMALL_LIBC_INCLUDES ${qv_gcc_include} ${QV_MUSL_INCLUDE} ${QV_SMALL_LIBC_HOST})
  set(QV_SMALL_LIBC_COMPILE -nostdinc -include ${CMAKE_SOURCE_DIR}/machine/linux/small_libc/small_libc.h
                            -fno-exceptions)
  foreach(dir ${QV_SMALL_LIBC_INCLUDES})
    list(APPEND QV_SMALL_LIBC_COMPILE "SHELL:-isystem ${dir}")
  endforeach()

  # The link: the small library's start and end around the program (its
  # self-relocating start for a program loaded anywhere), its library searched
  # before the system's.
  set(QV_SMALL_LIBC_SPECS ${CMAKE_BINARY_DIR}/small-libc.specs)
  file(WRITE ${QV_SMALL_LIBC_SPECS}
       "%rename link_libgcc qv_link_libgcc\n\n"
       "*link_libgcc:\n-L${QV_MUSL_LIB} %(qv_link_libgcc)\n\n"
       "*startfile:\n%{static-pie:${QV_MUSL_LIB}/rcrt1.o;:${QV_MUSL_LIB}/crt1.o} ${QV_MUSL_LIB}/crti.o "
       "%{static-pie:crtbeginS.o%s;:crtbeginT.o%s}\n\n"
       "*endfile:\n%{static-pie:crtendS.o%s;:crtend.o%s} ${QV_MUSL_LIB}/crtn.o\n")
endif()

function(qv_small_libc_flavour target)
  target_compile_options(${target} PRIVATE ${QV_SMALL_LIBC_COMPILE})
endfunction()

function(qv_small_libc_program target)
  qv_small_libc_flavour(${target})
  target_link_options(${target} PRIVATE -specs=${QV_SMALL_LIBC_SPECS})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${QV_SMALL_LIBC_SPECS})
endfunction()
