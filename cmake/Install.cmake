# What `cmake --install` puts under the prefix: the tool, the library static and shared
# (both named polymend), its headers under include/polymend/ (so that downstream code
# keeps writing "ifs/io/IFS_String.h"), a CMake package giving polymend::ifs (shared) and
# polymend::ifs_static, a pkg-config file, the man page and, when built, the Python module.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(ifs PROPERTIES OUTPUT_NAME polymend EXPORT_NAME ifs_static)
set_target_properties(ifs_shared PROPERTIES OUTPUT_NAME polymend EXPORT_NAME ifs
                      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_compile_features(ifs INTERFACE cxx_std_20)
target_compile_features(ifs_shared INTERFACE cxx_std_20)
if(POLYMEND_SANITIZE)
    # A sanitized library needs the sanitizer runtimes in every program that links it.
    foreach(lib ifs ifs_shared)
        target_link_options(${lib} INTERFACE
                            $<INSTALL_INTERFACE:-fsanitize=address,undefined>)
    endforeach()
endif()

install(TARGETS ifs ifs_shared EXPORT polymendTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/ifs DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/polymend
        FILES_MATCHING PATTERN "*.h")

set(POLYMEND_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/polymend)
install(EXPORT polymendTargets NAMESPACE polymend:: DESTINATION ${POLYMEND_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/polymendConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/polymendConfig.cmake
                              INSTALL_DESTINATION ${POLYMEND_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/polymendConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/polymendConfig.cmake
              ${PROJECT_BINARY_DIR}/polymendConfigVersion.cmake
        DESTINATION ${POLYMEND_CMAKE_DIR})

# The .pc file names its prefix relative to its own folder, so `--prefix` at install
# time moves it along.
set(POLYMEND_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH POLYMEND_PC_TO_PREFIX /${POLYMEND_PC_DIR} /)
string(REGEX REPLACE "/$" "" POLYMEND_PC_TO_PREFIX "${POLYMEND_PC_TO_PREFIX}")
set(POLYMEND_PC_SANITIZE_LIBS "")
if(POLYMEND_SANITIZE)
    set(POLYMEND_PC_SANITIZE_LIBS " -fsanitize=address,undefined")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/polymend.pc.in ${PROJECT_BINARY_DIR}/polymend.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/polymend.pc DESTINATION ${POLYMEND_PC_DIR})

add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/polymend.1
                   COMMAND ${CMAKE_COMMAND} -DPOLYMEND=$<TARGET_FILE:polymend>
                           -DOUTPUT=${PROJECT_BINARY_DIR}/polymend.1 -DVERSION=${PROJECT_VERSION}
                           -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
                   DEPENDS polymend ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
                   COMMENT "Writing the man page from the tool's help text")
add_custom_target(manpage ALL DEPENDS ${PROJECT_BINARY_DIR}/polymend.1)
install(FILES ${PROJECT_BINARY_DIR}/polymend.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
