# harness_discover_tests(<target>
#     [TEST_PREFIX <prefix>] [EXTRA_ARGS <arg>...] [WORKING_DIRECTORY <dir>]
#     [PROPERTIES <name> <value>...] [DISCOVERY_TIMEOUT <seconds>]
#     [DISCOVERY_MODE POST_BUILD|PRE_TEST])
#
# One CTest test per case of a suite built with the handoff harness, named
# <prefix><case>, each running the suite on that case alone (--exact).
# Cases are listed from the executable that was built, so the tests always
# match it: with PRE_TEST (the default, or HARNESS_DISCOVER_TESTS_DISCOVERY_MODE)
# when CTest starts, so that building never runs the suite (a cross-compiled
# suite, a slow or loaded machine); with POST_BUILD right after each link,
# where a listing that fails fails the build. Either way the list is taken
# again only when the executable is newer. DISCOVERY_TIMEOUT bounds one
# listing (default 300 seconds: a start under wine on a loaded 2-core
# machine can take tens of seconds). Ignored cases are registered as disabled tests with
# the label "ignored" and their reason in the property HARNESS_IGNORE_REASON.
# A cross-compiled suite runs under the target's CROSSCOMPILING_EMULATOR
# (or CMAKE_CROSSCOMPILING_EMULATOR), for example wine.

include_guard(GLOBAL)

set(_harness_discover_script "${CMAKE_CURRENT_LIST_DIR}/harness_discover_cases.cmake")

function(harness_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_PREFIX;WORKING_DIRECTORY;DISCOVERY_TIMEOUT;DISCOVERY_MODE"
                        "EXTRA_ARGS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "harness_discover_tests: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "harness_discover_tests: ${target} is not a target")
  endif()
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT arg_DISCOVERY_TIMEOUT)
    set(arg_DISCOVERY_TIMEOUT 300)
  endif()
  if(NOT arg_DISCOVERY_MODE)
    if(HARNESS_DISCOVER_TESTS_DISCOVERY_MODE)
      set(arg_DISCOVERY_MODE ${HARNESS_DISCOVER_TESTS_DISCOVERY_MODE})
    else()
      set(arg_DISCOVERY_MODE PRE_TEST)
    endif()
  endif()
  if(NOT arg_DISCOVERY_MODE MATCHES "^(POST_BUILD|PRE_TEST)$")
    message(FATAL_ERROR "harness_discover_tests: DISCOVERY_MODE is ${arg_DISCOVERY_MODE}, should be POST_BUILD or PRE_TEST")
  endif()
  get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
  if(NOT emulator AND CMAKE_CROSSCOMPILING)
    set(emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()

  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_harness_tests")
  # Lists are kept as bracket-quoted CMake code, which survives ';' and
  # quotes inside the values.
  set(quoted_args "")
  foreach(a IN LISTS arg_EXTRA_ARGS)
    string(APPEND quoted_args " [==[${a}]==]")
  endforeach()
  set(quoted_properties "")
  foreach(p IN LISTS arg_PROPERTIES)
    string(APPEND quoted_properties " [==[${p}]==]")
  endforeach()
  set(quoted_emulator "")
  foreach(e IN LISTS emulator)
    string(APPEND quoted_emulator " [==[${e}]==]")
  endforeach()
  file(GENERATE OUTPUT "${base}_include-$<CONFIG>.cmake" CONTENT "\
set(harness_executable [==[$<TARGET_FILE:${target}>]==])
set(harness_emulator${quoted_emulator})
set(harness_extra_args${quoted_args})
set(harness_properties${quoted_properties})
set(harness_working_directory [==[${arg_WORKING_DIRECTORY}]==])
set(harness_cases_file [==[${base}_cases-$<CONFIG>.cmake]==])
set(harness_test_prefix [==[${arg_TEST_PREFIX}]==])
set(harness_discovery_timeout [==[${arg_DISCOVERY_TIMEOUT}]==])
include([==[${_harness_discover_script}]==])
")
  # CTest includes this file when it starts; a multi-config build picks
  # the file of the configuration it tests.
  set(include_file "${base}_include.cmake")
  file(WRITE "${include_file}" "\
if(CTEST_CONFIGURATION_TYPE)
  include([==[${base}_include-\${CTEST_CONFIGURATION_TYPE}.cmake]==] OPTIONAL)
else()
  file(GLOB _harness_includes [==[${base}_include-*.cmake]==])
  list(GET _harness_includes 0 _harness_include)
  include(\"\${_harness_include}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
  if(arg_DISCOVERY_MODE STREQUAL "POST_BUILD")
    # The same listing, run by the build: CTest then finds it current.
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND "${CMAKE_COMMAND}" -D harness_list_only=1 -P "${base}_include-$<CONFIG>.cmake"
                       VERBATIM)
  endif()
endfunction()
