# Writes the tarball of the static program: installs the component linux_tarball of the build in BINARY_DIR,
# stripped, into a fresh folder named after the tarball, and packs that folder with its files owned by root,
# in name order and compressed by gzip -9n, so that the bytes depend on the files alone (and on
# SOURCE_DATE_EPOCH, when set, for the times).
#
#   cmake -DBINARY_DIR=<build> -DOUTPUT=<dir>/<name>.tar.gz -P make_tarball.cmake
get_filename_component(name ${OUTPUT} NAME)
string(REGEX REPLACE "\\.tar\\.gz$" "" name ${name})
set(stage ${BINARY_DIR}/tarball-stage)
file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY_DIR} --component linux_tarball --prefix ${stage}/${name}
                        --strip
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

find_program(OSTREL_TAR tar REQUIRED)
find_program(OSTREL_GZIP gzip REQUIRED)
set(times)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(times --mtime=@$ENV{SOURCE_DATE_EPOCH} --clamp-mtime)
endif()
get_filename_component(directory ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${directory})
execute_process(COMMAND ${OSTREL_TAR} --create --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --file=-
                        --mode=u+rwX,go+rX,go-w ${times} --directory=${stage} ${name}
                COMMAND ${OSTREL_GZIP} -9n
                OUTPUT_FILE ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
