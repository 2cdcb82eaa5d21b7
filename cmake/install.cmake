# What `cmake --install` puts where: the program, its manual page, the shell completions, the user
# documentation, and one copyright file with the licences of the libraries compiled into the program.
include(GNUInstallDirs)

if(WIN32)
  # The Windows zip is unpacked anywhere and run in place: everything sits beside ostrel.exe.
  set(ostrel_bin_dir .)
  set(ostrel_doc_dir .)
  set(ostrel_copyright_name COPYRIGHT.txt)
else()
  set(ostrel_bin_dir ${CMAKE_INSTALL_BINDIR})
  set(ostrel_doc_dir ${CMAKE_INSTALL_DOCDIR})
  set(ostrel_copyright_name copyright)
endif()

install(TARGETS ostrel RUNTIME DESTINATION ${ostrel_bin_dir})
install(FILES README.md DESTINATION ${ostrel_doc_dir})
install(DIRECTORY docs/ DESTINATION ${ostrel_doc_dir}/docs FILES_MATCHING PATTERN "*.md")

# Adds to the `all` target a file made by gzip -9n from source, as Debian wants manual pages and
# changelogs: best compression, and no name or time stamp inside, so the bytes depend on the text alone.
function(ostrel_gzip source output)
  find_program(OSTREL_GZIP gzip REQUIRED)
  add_custom_command(OUTPUT ${output} COMMAND ${OSTREL_GZIP} -9nc ${source} > ${output} DEPENDS ${source}
                     VERBATIM)
  get_filename_component(name ${output} NAME)
  add_custom_target(gzip_${name} ALL DEPENDS ${output})
endfunction()

if(NOT WIN32)
  ostrel_gzip(${PROJECT_SOURCE_DIR}/docs/ostrel.1 ${CMAKE_BINARY_DIR}/ostrel.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/ostrel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  configure_file(packaging/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
  ostrel_gzip(${CMAKE_BINARY_DIR}/changelog ${CMAKE_BINARY_DIR}/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${ostrel_doc_dir})

  install(FILES completions/ostrel.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ostrel)
  install(FILES completions/_ostrel DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
endif()

# Every link item of target and of what it links, transitively: targets, library paths and plain names.
function(ostrel_link_closure target out)
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending item)
    # A static library passes its private dependencies on as $<LINK_ONLY:...>.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item STREQUAL "" OR item MATCHES "^\\$<" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(imported ${item} IMPORTED)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      if(imported AND property STREQUAL "LINK_LIBRARIES")
        continue()
      endif()
      get_target_property(children ${item} ${property})
      if(children)
        list(APPEND pending ${children})
      endif()
    endforeach()
    foreach(property IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION)
      get_target_property(location ${item} ${property})
      if(location)
        list(APPEND pending ${location})
        break()
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The files whose code ends up inside the program: header-only libraries always, libraries linked from
# a static archive, and on Windows the MinGW runtime, which -static links in. Shared libraries are not
# listed: a package that depends on them brings their licences along.
function(ostrel_compiled_in_files target out)
  set(files)
  ostrel_link_closure(${target} items)
  if(nlohmann_json::nlohmann_json IN_LIST items)
    get_target_property(json_include nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
    find_file(OSTREL_JSON_HEADER nlohmann/json.hpp PATHS ${json_include} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
              REQUIRED)
    list(APPEND files ${OSTREL_JSON_HEADER})
  endif()
  foreach(item IN LISTS items)
    if(IS_ABSOLUTE "${item}" AND item MATCHES "\\.a$" AND NOT item MATCHES "\\.dll\\.a$")
      list(APPEND files ${item})
    endif()
  endforeach()
  if(WIN32)
    find_library(OSTREL_WINPTHREAD libwinpthread.a REQUIRED)
    list(APPEND files ${OSTREL_WINPTHREAD})
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The Debian copyright file of the package that installed each file, in order, without repeats.
function(ostrel_copyright_files files out)
  set(copyrights)
  find_program(OSTREL_DPKG_QUERY dpkg-query)
  if(NOT OSTREL_DPKG_QUERY)
    message(WARNING "without dpkg-query the licences of the compiled-in libraries are not installed")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  foreach(file IN LISTS files)
    file(REAL_PATH ${file} real)
    execute_process(COMMAND ${OSTREL_DPKG_QUERY} --search ${real} OUTPUT_VARIABLE owner RESULT_VARIABLE status
                    ERROR_QUIET)
    # "package[:arch]: /path"; a file that no package owns cannot be shipped with a known licence.
    if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:,]+)")
      message(FATAL_ERROR "no Debian package owns ${real}, which is compiled into ostrel")
    endif()
    set(copyright /usr/share/doc/${CMAKE_MATCH_1}/copyright)
    if(NOT EXISTS ${copyright})
      message(FATAL_ERROR "${copyright} is missing")
    endif()
    if(NOT copyright IN_LIST copyrights)
      list(APPEND copyrights ${copyright})
    endif()
  endforeach()
  set(${out} ${copyrights} PARENT_SCOPE)
endfunction()

# Adds to `all` the target NAME, which writes OUTPUT: the notice of ostrel, then the Debian copyright file
# of each package that supplied one of FILES.
function(ostrel_add_copyright name output files)
  ostrel_copyright_files("${files}" library_copyrights)
  if(WIN32)
    # Built from its Debian source (cmake/dependencies.cmake), so no installed package owns it.
    list(APPEND library_copyrights ${LIBDEFLATE_COPYRIGHT})
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DNOTICE=${PROJECT_SOURCE_DIR}/packaging/notice
            "-DCOPYRIGHTS=${library_copyrights}" -P ${PROJECT_SOURCE_DIR}/packaging/make_copyright.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/notice ${PROJECT_SOURCE_DIR}/packaging/make_copyright.cmake
            ${library_copyrights}
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${output})
endfunction()

ostrel_compiled_in_files(ostrel compiled_in)
set(ostrel_copyright ${CMAKE_BINARY_DIR}/${ostrel_copyright_name})
ostrel_add_copyright(ostrel_copyright ${ostrel_copyright} "${compiled_in}")
install(FILES ${ostrel_copyright} DESTINATION ${ostrel_doc_dir})
