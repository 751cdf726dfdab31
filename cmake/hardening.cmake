# Debian's hardening flags for every target (the shipped program, and the
# tests that run the same code): what dpkg-buildflags gives with
# hardening=+all (FORTIFY_SOURCE, the stack protector, format checks, RELRO
# and BIND_NOW), without its -g and -O (the build types choose those), and
# the two that Debian 13 adds there and hardening-check asks for (stack
# clash protection; control flow protection on x86). The program is
# position independent (PIE) as every executable linked against Qt is.
# Without dpkg-buildflags, Debian 12's values. A Debug build (-O0) leaves
# out FORTIFY_SOURCE, which needs an optimising compiler.
option(TILLVORO_HARDENING "Compile and link with Debian's hardening flags" ON)
if(TILLVORO_HARDENING)
  set(compile_flags -Wdate-time -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security)
  set(link_flags -Wl,-z,relro -Wl,-z,now)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                              ${DPKG_BUILDFLAGS} --get ${kind}
                      OUTPUT_VARIABLE ${kind} OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
      endif()
      separate_arguments(${kind} UNIX_COMMAND "${${kind}}")
    endforeach()
    set(compile_flags ${CPPFLAGS} ${CXXFLAGS})
    list(FILTER compile_flags EXCLUDE REGEX "^-(g[0-9]*|O[0-9s]?|ffile-prefix-map=.*)$")
    set(link_flags ${LDFLAGS})
  endif()
  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "TILLVORO_HAS${flag}" has)
    check_cxx_compiler_flag(${flag} ${has})
    if(${has} AND NOT flag IN_LIST compile_flags)
      list(APPEND compile_flags ${flag})
    endif()
  endforeach()
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    list(FILTER compile_flags EXCLUDE REGEX "^-D_FORTIFY_SOURCE=")
  endif()
  add_compile_options(${compile_flags})
  add_link_options(${link_flags})
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
# The source folder's path left out of the file names the program holds (the
# log's categories, assertions): the same sources give the same program
# wherever they are built. Debug info keeps its full paths.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
