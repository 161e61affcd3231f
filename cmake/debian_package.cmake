# `cpack -G DEB` in the build directory: one Debian package per install
# component, with the shared-library dependencies dpkg-shlibdeps finds.
#   libvormask1      the shared library
#   vormask          the vormask tool (linked statically), its manual and
#                    the compat library of `vormask exec`
#   libvormask-dev   header, static library, pkg-config and CMake files
set(CPACK_PACKAGE_NAME vormask)
set(CPACK_PACKAGE_VENDOR vormask)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "font discovery for programs written against the fontconfig client interface")
set(CPACK_PACKAGE_CONTACT "vormask developers <vormask@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime tool development)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(exact_version "(= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvormask1)
# The shlibs entry is written here for the library package alone: CPack's
# own would cover every package and claim the compat copy in the tool's.
set(shlibs_file ${PROJECT_BINARY_DIR}/debian/shlibs)
file(WRITE ${shlibs_file} "libvormask 1 libvormask1 (>= ${PROJECT_VERSION})\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${shlibs_file})
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "The shared library. Programs written for the fontconfig client interface\nfind fonts through it without any fontconfig configuration: it catalogues\nthe font files registered with the vormask tool.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME vormask)
set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOL_DESCRIPTION
  "The vormask tool: it adds and removes font registrations, lists the\ncatalogue and answers match, list and sort requests.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvormask-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "libvormask1 ${exact_version}, libfreetype-dev, libsqlite3-dev")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Development files: the header, the static library, and the pkg-config\nand CMake files for building programs against vormask.")

include(CPack)
