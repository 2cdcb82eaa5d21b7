# Writes one copyright file: the notice of ostrel, then each library's Debian copyright file in full.
#
#   cmake -DOUTPUT=<file> -DNOTICE=<file> -DCOPYRIGHTS=<file;file...> -P make_copyright.cmake
file(READ ${NOTICE} text)
foreach(copyright IN LISTS COPYRIGHTS)
  # /usr/share/doc/<package>/copyright
  get_filename_component(package_dir ${copyright} DIRECTORY)
  get_filename_component(package ${package_dir} NAME)
  file(READ ${copyright} library_text)
  string(APPEND text "\n\n==== Debian package ${package} ====\n\n${library_text}")
endforeach()
file(WRITE ${OUTPUT} "${text}")
