# What `cmake --install` puts under the prefix, in three components that
# become the Debian packages: runtime (the shared library), tool (the
# vormask program and its manual) and development (header, static library,
# pkg-config and CMake files, the library manual).  Every installed path is
# relative to the prefix, so the tree can move.
include(CMakePackageConfigHelpers)

set(cmake_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/vormask)
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set_target_properties(vormask PROPERTIES EXPORT_NAME vormask)
set_target_properties(vormask_static PROPERTIES EXPORT_NAME vormask_static)
target_include_directories(vormask INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_include_directories(vormask_static INTERFACE
  "$<BUILD_INTERFACE:${public_include_dirs}>" $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

install(TARGETS vormask EXPORT vormask_targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT runtime NAMELINK_COMPONENT development)
install(TARGETS vormask_static EXPORT vormask_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES include/vormask/fontconfig.h ${PROJECT_BINARY_DIR}/include/vormask_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vormask COMPONENT development)
if(TARGET vormask_tool)
  install(TARGETS vormask_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  install(FILES tools/vormask.bash RENAME vormask COMPONENT tool
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# Manual pages: the tool's goes with the tool, the library's with the header.
install(FILES man/vormask.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
install(FILES man/vormask.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT development)

# The documentation the manual points to.
install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)
# docs/ keeps its name, so the README's links work in the installed copy too.
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development
  FILES_MATCHING PATTERN "*.md" PATTERN "*.svg" PATTERN "*.png" PATTERN "*.pdf")

install(DIRECTORY examples DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)

# pkg-config: the prefix is found from the .pc file's own place.
file(RELATIVE_PATH pc_prefix_from_pcfiledir /prefix/${pkgconfig_dir} /prefix)
string(REGEX REPLACE "/$" "" pc_prefix_from_pcfiledir ${pc_prefix_from_pcfiledir})
configure_file(cmake/vormask.pc.in ${PROJECT_BINARY_DIR}/vormask.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vormask.pc DESTINATION ${pkgconfig_dir}
  COMPONENT development)

# CMake: find_package(vormask) gives vormask::vormask (shared) and
# vormask::vormask_static.
install(EXPORT vormask_targets NAMESPACE vormask:: FILE vormaskTargets.cmake
  DESTINATION ${cmake_package_dir} COMPONENT development)
configure_package_config_file(cmake/vormaskConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vormaskConfig.cmake INSTALL_DESTINATION ${cmake_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vormaskConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vormaskConfig.cmake
  ${PROJECT_BINARY_DIR}/vormaskConfigVersion.cmake
  DESTINATION ${cmake_package_dir} COMPONENT development)
