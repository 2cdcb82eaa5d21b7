# static/ostrel: the program linked from the same libraries with -static, so that it runs on any Linux
# whatever its C library, its NSS setup or its locales; and ostrel-<version>-linux-<processor>.tar.gz,
# which carries it with its manual page, completions and licences in a tree to unpack over /usr/local or
# anywhere else.
if(NOT OSTREL_STATIC_PROGRAM)
  return()
endif()

# What the static program links instead of target's link closure: in ARCHIVES our own libraries as built
# and the distribution's archive beside each shared library (libz.a for libz.so); in OTHERS flags and plain
# names as they are. Libraries are named by their files, so that none brings its shared dependencies along.
function(ostrel_static_link_items target archives_out others_out)
  ostrel_link_closure(${target} items)
  set(archives)
  set(others)
  foreach(item IN LISTS items)
    if(TARGET ${item})
      get_target_property(type ${item} TYPE)
      get_target_property(imported ${item} IMPORTED)
      if(type STREQUAL "STATIC_LIBRARY" AND NOT imported)
        list(APPEND archives $<TARGET_FILE:${item}>)
      endif()
    elseif(item MATCHES "\\.so(\\.[0-9.]+)?$")
      string(REGEX REPLACE "\\.so(\\.[0-9.]+)?$" ".a" archive ${item})
      if(NOT EXISTS ${archive})
        message(FATAL_ERROR "the static program needs ${archive}, the archive of ${item}")
      endif()
      list(APPEND archives ${archive})
    elseif(item MATCHES "\\.a$")
      list(APPEND archives ${item})
    else()
      list(APPEND others ${item})
    endif()
  endforeach()
  set(${archives_out} ${archives} PARENT_SCOPE)
  set(${others_out} ${others} PARENT_SCOPE)
endfunction()

# The C and C++ runtime archives that -static links in, as the compiler finds them.
function(ostrel_runtime_archives out)
  set(archives)
  foreach(name libc.a libstdc++.a libgcc.a libgcc_eh.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name} OUTPUT_VARIABLE archive
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE "${archive}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${name} to link the static program with")
    endif()
    list(APPEND archives ${archive})
  endforeach()
  set(${out} ${archives} PARENT_SCOPE)
endfunction()

ostrel_static_link_items(ostrel static_archives static_others)
list(JOIN static_archives "," static_group)
add_executable(ostrel_static $<TARGET_OBJECTS:ostrel_main>)
# The archives are searched again and again, so that their order does not matter.
target_link_libraries(ostrel_static PRIVATE ostrel_options ostrel_warnings "$<LINK_GROUP:RESCAN,${static_group}>"
                                            ${static_others})
# glibc warns here that dlopen, getaddrinfo and gethostbyname would need its shared libraries at run time:
# libcrypto's module loading and socket code call them, and ostrel reaches neither. It asks libcrypto for
# MD5 alone, which its built-in default provider gives; its configuration file, /usr/lib/ssl/openssl.cnf,
# exists on Debian and its derivatives only, and theirs loads no module.
# Nothing calls NSS (getpwnam and the like), iconv or a named locale.
target_link_options(ostrel_static PRIVATE -static)
set_target_properties(ostrel_static PROPERTIES OUTPUT_NAME ostrel RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/static)
# Our libraries, named by their files, are all built once ostrel is.
add_dependencies(ostrel_static ostrel)

ostrel_compiled_in_files(ostrel static_compiled_in)
ostrel_runtime_archives(runtime_archives)
list(FILTER static_archives INCLUDE REGEX "^/")
list(APPEND static_compiled_in ${static_archives} ${runtime_archives})
set(static_copyright ${CMAKE_BINARY_DIR}/static/copyright)
ostrel_add_copyright(ostrel_static_copyright ${static_copyright} "${static_compiled_in}")

# The tarball's tree, in the layout of a prefix.
set(component COMPONENT linux_tarball EXCLUDE_FROM_ALL)
install(TARGETS ostrel_static RUNTIME DESTINATION bin ${component})
install(FILES ${CMAKE_BINARY_DIR}/ostrel.1.gz DESTINATION share/man/man1 ${component})
install(FILES completions/ostrel.bash DESTINATION share/bash-completion/completions RENAME ostrel ${component})
install(FILES completions/_ostrel DESTINATION share/zsh/site-functions ${component})
install(FILES README.md ${static_copyright} DESTINATION share/doc/ostrel ${component})
install(DIRECTORY docs/ DESTINATION share/doc/ostrel/docs ${component} FILES_MATCHING PATTERN "*.md")

# `cmake --build <dir> --target ostrel_tarball` writes packages/ostrel-<version>-linux-<processor>.tar.gz;
# the package tests run the same command.
set(ostrel_tarball ${CMAKE_BINARY_DIR}/packages/ostrel-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}.tar.gz)
set(ostrel_tarball_command ${CMAKE_COMMAND} -DBINARY_DIR=${CMAKE_BINARY_DIR} -DOUTPUT=${ostrel_tarball}
                           -P ${PROJECT_SOURCE_DIR}/packaging/make_tarball.cmake)
add_custom_target(ostrel_tarball COMMAND ${ostrel_tarball_command} BYPRODUCTS ${ostrel_tarball} VERBATIM)
add_dependencies(ostrel_tarball ostrel_static ostrel_static_copyright gzip_ostrel.1.gz)
