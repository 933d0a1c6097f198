# The suite handoff_integration: its code compiled once, the build that tests
# this project's kiv (or HANDOFF_KIV_PATH), and one CTest test per case.

set(HANDOFF_KIV_PATH "" CACHE FILEPATH
    "The kiv executable the suite tests, as a path on the build host; empty for the kiv of this build")

include(${PROJECT_SOURCE_DIR}/cmake/suite_builds.cmake)

add_library(handoff_integration_suite OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/handoff_integration.cpp)
target_include_directories(handoff_integration_suite PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(handoff_integration_suite PUBLIC harness handoff platform nlohmann_json::nlohmann_json)

suite_kiv_under_test(suite_kiv)
if(suite_kiv_BESIDE_SUITE)
  add_suite_build(handoff_integration TOOL "${suite_kiv}" BESIDE_SUITE)
else()
  add_suite_build(handoff_integration TOOL "${suite_kiv}")
endif()
if(NOT HANDOFF_KIV_PATH AND TARGET kiv)
  add_dependencies(handoff_integration kiv)
endif()

# One CTest test per case, learnt from the suite's own listing when CTest
# starts, through the function the harness package ships to every suite.
harness_discover_tests(handoff_integration TEST_PREFIX handoff_integration.)
