# Warnings for our own code only; third-party targets keep their own settings.
add_library(ostrel_warnings INTERFACE)
target_compile_options(ostrel_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                 -Wno-sign-conversion)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports false overlaps in libstdc++'s own string concatenation at -O2 (fixed in GCC 13).
  target_compile_options(ostrel_warnings INTERFACE -Wno-restrict)
endif()
if(OSTREL_WERROR)
  target_compile_options(ostrel_warnings INTERFACE -Werror)
endif()

# Every library and program of ours is declared through these two, so the settings stay in one place.
function(ostrel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC ostrel_options ${ARG_DEPS} PRIVATE ostrel_warnings)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ostrel_options ${ARG_DEPS})
  endif()
endfunction()
