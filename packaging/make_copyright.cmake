# Writes one copyright file: the notice of ostrel, then each library's Debian copyright file in full.
#
#   cmake -DOUTPUT=<file> -DNOTICE=<file> -DCOPYRIGHTS=<file;file...> -P make_copyright.cmake
file(READ ${NOTICE} text)
foreach(copyright IN LISTS COPYRIGHTS)
  # /usr/share/doc/<package>/copyright, or <source>/debian/copyright of a library built from its Debian
  # source, whose changelog begins with the source package's name.
  get_filename_component(package_dir ${copyright} DIRECTORY)
  get_filename_component(package ${package_dir} NAME)
  set(title "Debian package")
  if(package STREQUAL "debian")
    file(STRINGS ${package_dir}/changelog changelog LIMIT_COUNT 1)
    string(REGEX MATCH "^[^ ]+" package "${changelog}")
    set(title "Debian source package")
  endif()
  file(READ ${copyright} library_text)
  string(APPEND text "\n\n==== ${title} ${package} ====\n\n${library_text}")
endforeach()
file(WRITE ${OUTPUT} "${text}")
