# What `cmake --install` puts under the prefix: the header, the engine with
# its SONAME, the command-line host and its man page, a pkg-config file and
# a CMake package giving the zol::zol target.
include(CMakePackageConfigHelpers)

install(TARGETS zol EXPORT zolTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/zol/zol.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zol)
install(TARGETS zol-recover RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/man/zol-recover.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The pkg-config file finds the prefix from where it lies, so the tree can
# be installed under any --prefix.
file(RELATIVE_PATH ZOL_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${CMAKE_SOURCE_DIR}/cmake/zol.pc.in ${CMAKE_BINARY_DIR}/zol.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zol.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(ZOL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zol)
install(EXPORT zolTargets NAMESPACE zol:: DESTINATION ${ZOL_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/zolConfig.cmake.in ${CMAKE_BINARY_DIR}/zolConfig.cmake
                              INSTALL_DESTINATION ${ZOL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/zolConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/zolConfig.cmake ${CMAKE_BINARY_DIR}/zolConfigVersion.cmake
        DESTINATION ${ZOL_CMAKE_DIR})
