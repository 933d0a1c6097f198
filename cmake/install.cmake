# Installing and packaging: the suite and the tool in bin/ (the suite finds
# the tool beside itself wherever both are installed), and the harness as
# the CMake package handoff_harness, with which another project builds a
# suite of its own:
#     find_package(handoff_harness CONFIG REQUIRED)
#     target_link_libraries(my_suite PRIVATE handoff_harness::harness)
#     harness_discover_tests(my_suite)
# Two components: `suite` (kiv and the suite) and `harness` (headers, the
# static libraries, the package files); `cmake --install BUILD --component
# harness` installs the harness alone.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(HANDOFF_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/handoff_harness)

install(TARGETS kiv handoff_integration RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT suite)

# The platform layer's library goes along: the harness links it, and a
# static library's links reach whoever links the library. Its headers do
# not: no header a suite includes names one of them.
install(TARGETS harness platform EXPORT handoff_harness_targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT harness)
install(DIRECTORY harness/include/harness DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT harness)
install(EXPORT handoff_harness_targets NAMESPACE handoff_harness:: DESTINATION ${HANDOFF_PACKAGE_DIR}
        COMPONENT harness)

# `cmake --install --strip` (and so every CPack package, below) leaves no
# debug information in the static libraries, which CMake's own strip step
# does not touch; a plain install keeps what the build type put there.
option(HANDOFF_PACKAGE_DEBUG_INFO "Keep debug information in packages of the harness" OFF)
if(CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(_lib $<TARGET_FILE_NAME:harness> $<TARGET_FILE_NAME:platform>)
        execute_process(COMMAND [==[${CMAKE_STRIP}]==] --strip-debug
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/\${_lib}\")
      endforeach()
    endif()" COMPONENT harness)
endif()

configure_package_config_file(cmake/handoff_harness_config.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/handoff_harnessConfig.cmake
                              INSTALL_DESTINATION ${HANDOFF_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/handoff_harnessConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/handoff_harnessConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/handoff_harnessConfigVersion.cmake cmake/Findterminfo.cmake
              cmake/harness_discover_tests.cmake cmake/harness_discover_cases.cmake
              cmake/harness_static_runtime.cmake
        DESTINATION ${HANDOFF_PACKAGE_DIR} COMPONENT harness)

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
if(NOT HANDOFF_PACKAGE_DEBUG_INFO)
  set(CPACK_STRIP_FILES TRUE)
endif()
include(CPack)
