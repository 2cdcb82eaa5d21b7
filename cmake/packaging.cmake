# CPack: ostrel_<version>_amd64.deb from the Linux build, ostrel-<version>-windows-x86_64.zip from the
# Windows build. Both hold what the install rules put under the prefix. (The static program's tarball is
# made by cmake/static_program.cmake.)
set(CPACK_PACKAGE_NAME ostrel)
set(CPACK_PACKAGE_VENDOR "ostrel developers")
set(CPACK_PACKAGE_CONTACT "ostrel developers <ostrel@orvix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "create and pack applications for Orvix")
set(CPACK_PACKAGE_DESCRIPTION "ostrel scaffolds application projects for the Orvix operating system from
built-in samples (native or docker, with or without a browser UI), checks a
project against the platform's packaging rules and packs it into one .ozb
package file.")
set(CPACK_STRIP_FILES ON)
# One package of what a plain install puts in place: the static program's tarball is an install component
# of its own, left out of that.
set(CPACK_MONOLITHIC_INSTALL ON)
set(CPACK_THREADS 0)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ostrel-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://developer.orvix.example/apps)
  # The dependencies are those of the binary as dpkg-shlibdeps finds them, never a list kept by hand.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                  WORLD_READ WORLD_EXECUTE)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

include(CPack)
