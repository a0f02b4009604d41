# The library's install: the shared library for programs that run with it;
# the header, the link to the shared library, the static library, pixlore.pc
# and the CMake package for programs built against it.
include(CMakePackageConfigHelpers)

install(TARGETS pixlore pixlore_static EXPORT pixlore_targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
                NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/pixlore/pixlore.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pixlore COMPONENT development)

set(PIXLORE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/pixlore)
install(EXPORT pixlore_targets NAMESPACE pixlore:: FILE pixloreTargets.cmake
        DESTINATION ${PIXLORE_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/pixloreConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/pixloreConfig.cmake
                              INSTALL_DESTINATION ${PIXLORE_CMAKE_DIR})
# A new major version is a new SONAME.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/pixloreConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/pixloreConfig.cmake
              ${PROJECT_BINARY_DIR}/pixloreConfigVersion.cmake
        DESTINATION ${PIXLORE_CMAKE_DIR} COMPONENT development)

# pixlore.pc names its prefix from where it lies, so that a tree installed
# under any prefix works as it is.
set(PIXLORE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH PIXLORE_PC_PREFIX_FROM_PCDIR /prefix/${PIXLORE_PC_DIR} /prefix)
string(REGEX REPLACE "/$" "" PIXLORE_PC_PREFIX_FROM_PCDIR "${PIXLORE_PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/pixlore.pc.in ${PROJECT_BINARY_DIR}/pixlore.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pixlore.pc DESTINATION ${PIXLORE_PC_DIR}
        COMPONENT development)
