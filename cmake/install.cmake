# Installing and packaging: the suite and the tool in bin/ (the suite finds
# the tool beside itself wherever both are installed), and the harness as
# the CMake package handoff_harness, with which another project builds a
# suite of its own:
#     find_package(handoff_harness CONFIG REQUIRED)
#     target_link_libraries(my_suite PRIVATE handoff_harness::harness)

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(HANDOFF_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/handoff_harness)

install(TARGETS kiv handoff_integration RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The platform layer goes along: the harness links it, and a static
# library's links reach whoever links the library.
install(TARGETS harness platform EXPORT handoff_harness_targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY harness/include/harness src/platform/include/platform
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT handoff_harness_targets NAMESPACE handoff_harness:: DESTINATION ${HANDOFF_PACKAGE_DIR})

configure_package_config_file(cmake/handoff_harness_config.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/handoff_harnessConfig.cmake
                              INSTALL_DESTINATION ${HANDOFF_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/handoff_harnessConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/handoff_harnessConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/handoff_harnessConfigVersion.cmake cmake/Findterminfo.cmake
        DESTINATION ${HANDOFF_PACKAGE_DIR})

# `cpack --config build/<preset>/CPackConfig.cmake`: what `cmake --install`
# puts in place, as a .tar.gz (Linux) or a .zip (the Windows build).
set(CPACK_PACKAGE_NAME handoff_integration)
set(CPACK_PACKAGE_VENDOR handoff_integration)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Integration suite of the kiv tool's handoff, the tool, and the test harness")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
