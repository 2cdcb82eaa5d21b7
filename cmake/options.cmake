# Build options shared by every target, linked privately through ostrel_options.
option(OSTREL_BUILD_TESTS "Build the unit and end-to-end tests" ON)
option(OSTREL_WERROR "Treat compiler warnings as errors" OFF)
option(OSTREL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(OSTREL_FUZZ "Build the libFuzzer targets (clang only)" OFF)
option(OSTREL_BUILD_BENCH "Build the benchmark drivers in bench/" OFF)
# GoogleTest and the standard headers the tests use, parsed once for all test programs. Off, each test file
# is compiled with its own includes only, which finds the includes it lacks.
option(OSTREL_TEST_PCH "Precompile the headers every test file includes" OFF)
# Each test program compiled from a few units that include its test files, so that the headers they share
# are parsed once per unit. Off, each test file is compiled alone, which finds the includes it lacks.
option(OSTREL_TEST_UNITY "Compile the test files of a program together" OFF)
# A Linux program for every distribution: static/ostrel needs no shared library and no file of the system.
# Sanitizer and fuzzer runtimes do not link statically, and the Windows program is static already.
include(CMakeDependentOption)
cmake_dependent_option(OSTREL_STATIC_PROGRAM "Also link static/ostrel, a fully static Linux program" ON
                       "NOT WIN32;NOT OSTREL_SANITIZE;NOT OSTREL_FUZZ" OFF)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "Build type" FORCE)
endif()

set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

add_library(ostrel_options INTERFACE)
target_compile_features(ostrel_options INTERFACE cxx_std_23)
set(CMAKE_CXX_EXTENSIONS OFF)
target_include_directories(ostrel_options INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(OSTREL_SANITIZE)
  target_compile_options(ostrel_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
                                                  -fno-omit-frame-pointer)
  target_link_options(ostrel_options INTERFACE -fsanitize=address,undefined)
endif()

if(OSTREL_FUZZ)
  # libstdc++ 12 offers std::expected only to compilers that announce C++20 concepts in full; clang 16
  # implements what it needs but does not announce it yet.
  target_compile_options(ostrel_options INTERFACE -Wno-macro-redefined -D__cpp_concepts=202002L)
  target_compile_options(ostrel_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                  -fno-sanitize-recover=all)
  target_link_options(ostrel_options INTERFACE -fsanitize=address,undefined)
endif()

if(WIN32)
  # One self-contained console program: no MinGW runtime DLLs beside it.
  target_link_options(ostrel_options INTERFACE -static -static-libgcc -static-libstdc++)
  target_compile_definitions(ostrel_options INTERFACE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()
