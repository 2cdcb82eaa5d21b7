# Third-party packages, all from the distribution: zlib, libdeflate (for Windows built from Debian's source),
# OpenSSL (Linux only), nlohmann-json, threads.
find_package(Threads REQUIRED)
if(WIN32)
  # The console program ships alone: zlib goes into it rather than beside it as zlib1.dll. A cache made
  # before this setting still names the import library.
  set(ZLIB_USE_STATIC_LIBS ON)
  if(ZLIB_LIBRARY_RELEASE MATCHES "\\.dll\\.a$")
    unset(ZLIB_LIBRARY_RELEASE CACHE)
  endif()
endif()
find_package(ZLIB REQUIRED)

if(CMAKE_CROSSCOMPILING)
  # The header-only JSON library lives in the host's /usr/include, which must not reach the cross compiler
  # whole: expose just its own folder.
  set(json_root ${CMAKE_BINARY_DIR}/include-nlohmann)
  file(MAKE_DIRECTORY ${json_root})
  file(CREATE_LINK /usr/include/nlohmann ${json_root}/nlohmann SYMBOLIC)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${json_root})
else()
  find_package(nlohmann_json 3 REQUIRED)
endif()

if(NOT WIN32)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
endif()

# libdeflate ships no CMake package of its own. Debian has no build of it for mingw: the Windows build links
# the static library that libdeflate's own Makefile builds in its unpacked Debian source
# (libdeflatestatic.lib beside libdeflate.h, the licence in debian/copyright; scripts/lib.sh does this).
if(WIN32)
  set(LIBDEFLATE_LIBRARY "" CACHE FILEPATH "libdeflatestatic.lib, built in libdeflate's unpacked Debian source")
  get_filename_component(LIBDEFLATE_INCLUDE_DIR "${LIBDEFLATE_LIBRARY}" DIRECTORY)
  set(LIBDEFLATE_COPYRIGHT ${LIBDEFLATE_INCLUDE_DIR}/debian/copyright)
  if(NOT EXISTS "${LIBDEFLATE_LIBRARY}" OR NOT EXISTS "${LIBDEFLATE_COPYRIGHT}")
    message(FATAL_ERROR "LIBDEFLATE_LIBRARY names no libdeflatestatic.lib built in libdeflate's Debian source "
                        "(\"${LIBDEFLATE_LIBRARY}\"): see Building by hand in README.md")
  endif()
else()
  find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h REQUIRED)
  find_library(LIBDEFLATE_LIBRARY deflate REQUIRED)
endif()
add_library(libdeflate::libdeflate UNKNOWN IMPORTED)
set_target_properties(libdeflate::libdeflate PROPERTIES IMPORTED_LOCATION ${LIBDEFLATE_LIBRARY}
                                                        INTERFACE_INCLUDE_DIRECTORIES ${LIBDEFLATE_INCLUDE_DIR})
