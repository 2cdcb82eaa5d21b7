# Test code is built for a short loop: the libraries under test keep the configuration's flags, while the
# tests, their support libraries and GoogleTest are optimised at -O1 (which still gives the warnings that
# need data flow) and carry line tables only (enough for a failure's stack trace). That about halves the
# time of compiling a test file at -O2 -g.
function(ostrel_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O1>
                                           $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
endfunction()

# GoogleTest is compiled from the Debian sources with whichever compiler builds the project, so the
# cross build gets Windows test programs too.
if(OSTREL_BUILD_TESTS)
  enable_testing()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # No test uses GoogleMock: it is not compiled.
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  if(EXISTS /usr/src/googletest/CMakeLists.txt)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    ostrel_test_code(gtest)
    ostrel_test_code(gtest_main)
  else()
    find_package(GTest REQUIRED)
  endif()
  include(GoogleTest)
  if(OSTREL_TEST_PCH)
    # Built with the settings of every test program, which reuse it.
    add_library(ostrel_test_pch OBJECT ${PROJECT_SOURCE_DIR}/src/testing/precompiled.cpp)
    target_link_libraries(ostrel_test_pch PRIVATE ostrel_options ostrel_warnings GTest::gtest)
    ostrel_test_code(ostrel_test_pch)
    target_precompile_headers(ostrel_test_pch PRIVATE <gtest/gtest.h> <algorithm> <chrono> <filesystem> <functional>
                              <map> <optional> <random> <regex> <string> <vector>)
  endif()
  if(WIN32)
    # libstdc++'s static archive and GoogleTest both emit std::type_info::operator== under C++23.
    add_link_options(-Wl,--allow-multiple-definition)
  endif()
endif()

# ostrel_test(name SOURCES ... DEPS ...): one test program; each case becomes its own CTest test
# natively, while a cross build runs each program once under the emulator (a process per case is slow there).
function(ostrel_test name)
  if(NOT OSTREL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ostrel_options ostrel_warnings ${ARG_DEPS} ostrel_testing GTest::gtest_main)
  ostrel_test_code(${name})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${OSTREL_TEST_UNITY})
  if(OSTREL_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM ostrel_test_pch)
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
