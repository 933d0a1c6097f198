# Run by CTest (see CMakeLists.txt). Everything it makes lives under
# WORK_DIR, which is removed when it ends, passed or failed.

file(REMOVE_RECURSE ${WORK_DIR})
set(_prefix ${WORK_DIR}/installed)
set(_consumer_build ${WORK_DIR}/consumer)

# Stops the test with `message`, after removing what it made.
function(fail message)
  file(REMOVE_RECURSE ${WORK_DIR})
  message(FATAL_ERROR "${message}")
endfunction()

# Runs a command; a non-zero status fails the test with its output.
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _status EQUAL 0)
    fail("${what} failed (${_status}):\n${_out}\n${_err}")
  endif()
  set(step_output "${_out}" PARENT_SCOPE)
endfunction()

# The caller's own harness settings must not change the runs.
set(_hermetic ${CMAKE_COMMAND} -E env --unset=HARNESS_TEST_THREADS --unset=HARNESS_NOCAPTURE
              --unset=HARNESS_UNSTABLE --unset=HARNESS_TEST_SHUFFLE --unset=HARNESS_TEST_SHUFFLE_SEED WINEDEBUG=-all)

step("installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${_prefix})

step("the installed suite" ${_hermetic} ${EMULATOR} ${_prefix}/bin/handoff_integration${EXECUTABLE_SUFFIX})
if(NOT step_output MATCHES "test result: ok\\. 16 passed; 0 failed; 1 ignored")
  fail("the installed suite did not pass every case:\n${step_output}")
endif()

# The harness alone, as an outside project installs it: headers, the
# libraries, the package files, and neither kiv nor the suite.
set(_harness_prefix ${WORK_DIR}/harness_only)
step("installing the harness alone" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${_harness_prefix}
     --component harness)
file(GLOB_RECURSE _installed RELATIVE ${_harness_prefix} ${_harness_prefix}/*)
set(_size 0)
foreach(_file IN LISTS _installed)
  file(SIZE ${_harness_prefix}/${_file} _file_size)
  math(EXPR _size "${_size} + ${_file_size}")
  if(_file MATCHES "(^|/)(kiv|handoff_integration)(\\.exe)?$")
    fail("the harness component installed ${_file}")
  endif()
endforeach()
math(EXPR _kib "${_size} / 1024")
message(STATUS "harness-only install: ${_kib} KiB in ${_harness_prefix}")
foreach(_needed include/harness/checks.hpp include/harness/short_names.hpp)
  if(NOT EXISTS ${_harness_prefix}/${_needed})
    fail("the harness component lacks ${_needed}")
  endif()
endforeach()
# The headers are the harness's public ones and no others: none of the
# platform layer's (some include <windows.h>), and every header an installed
# one includes is installed too, so that a suite builds from the package alone.
file(GLOB_RECURSE _installed_headers RELATIVE ${_harness_prefix}/include ${_harness_prefix}/include/*)
file(GLOB_RECURSE _public_headers RELATIVE ${PUBLIC_HEADERS} ${PUBLIC_HEADERS}/*)
list(SORT _installed_headers)
list(SORT _public_headers)
if(NOT _installed_headers STREQUAL _public_headers)
  fail("the harness component installed the headers [${_installed_headers}] rather than the public ones [${_public_headers}]")
endif()
foreach(_header IN LISTS _installed_headers)
  file(STRINGS ${_harness_prefix}/include/${_header} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(_line IN LISTS _includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*" "\\1" _included "${_line}")
    if(NOT EXISTS ${_harness_prefix}/include/${_included})
      fail("the installed ${_header} includes ${_included}, which the package does not install")
    endif()
  endforeach()
endforeach()

set(_configure ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${_consumer_build} -G "${GENERATOR}"
               -DCMAKE_PREFIX_PATH=${_harness_prefix} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
if(TOOLCHAIN_FILE)
  # The cross toolchain looks for packages only below the cross root; name
  # the installed one directly.
  file(GLOB_RECURSE _config ${_harness_prefix}/handoff_harnessConfig.cmake)
  get_filename_component(_config_dir "${_config}" DIRECTORY)
  list(APPEND _configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -Dhandoff_harness_DIR=${_config_dir})
else()
  list(APPEND _configure -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
step("configuring the outside project" ${_configure})
step("building the outside project" ${CMAKE_COMMAND} --build ${_consumer_build})
# The build listed the suite discovered after the link, and only that one.
file(GLOB _listed_by_build ${_consumer_build}/*_harness_tests_cases-*.cmake)
list(TRANSFORM _listed_by_build REPLACE ".*/([a-z_]+)_harness_tests_cases-.*" "\\1")
if(NOT _listed_by_build STREQUAL "migrated_suite")
  fail("the build listed the cases of [${_listed_by_build}] rather than of migrated_suite alone")
endif()

set(_expected "test result: ok\\. 10 passed; 0 failed; 1 ignored")
step("the outside project's suite" ${_hermetic} ${EMULATOR} ${_consumer_build}/consumer_suite${EXECUTABLE_SUFFIX})
if(NOT step_output MATCHES "${_expected}")
  fail("the outside project's suite did not run its cases:\n${step_output}")
endif()
if(EXISTS ${_consumer_build}/consumer_suite_debug_mode${EXECUTABLE_SUFFIX})
  step("the suite in debug mode" ${_hermetic} ${EMULATOR}
       ${_consumer_build}/consumer_suite_debug_mode${EXECUTABLE_SUFFIX})
  if(NOT step_output MATCHES "${_expected}")
    fail("the outside project's suite in debug mode did not run its cases:\n${step_output}")
  endif()
endif()
step("the suite with its runtime linked in" ${_hermetic} ${EMULATOR}
     ${_consumer_build}/consumer_suite_static_runtime${EXECUTABLE_SUFFIX})
if(NOT step_output MATCHES "${_expected}")
  fail("the outside project's suite with its runtime linked in did not run its cases:\n${step_output}")
endif()

# The guide's migration example is this file, as the guide shows it (its
# lines indented by four blanks), and passes.
file(READ ${CONSUMER_SOURCE}/migrated_suite.cpp _example)
file(READ ${GUIDE} _guide)
string(REGEX REPLACE "\n([^\n])" "\n    \\1" _example_as_shown "\n${_example}")
string(FIND "${_guide}" "${_example_as_shown}" _example_at)
if(_example_at EQUAL -1)
  fail("harness/README.md does not show tests/package/consumer/migrated_suite.cpp as it is")
endif()
step("the guide's migration example" ${_hermetic} ${EMULATOR} ${_consumer_build}/migrated_suite${EXECUTABLE_SUFFIX})
if(NOT step_output MATCHES "test result: ok\\. 4 passed; 0 failed; 0 ignored"
   OR NOT step_output MATCHES "test counts::parses counts \\.\\.\\. ok"
   OR NOT step_output MATCHES "test counts::Scenario: a count is read again \\.\\.\\. ok")
  fail("the guide's migration example did not pass:\n${step_output}")
endif()
# Its group is a filter, and a sentence an exact name.
step("the migration example's group" ${_hermetic} ${EMULATOR} ${_consumer_build}/migrated_suite${EXECUTABLE_SUFFIX}
     --exact "counts::parses counts")
if(NOT step_output MATCHES "test result: ok\\. 1 passed; 0 failed; 0 ignored; 0 measured; 3 filtered out")
  fail("--exact did not select the sentence-named case alone:\n${step_output}")
endif()

# Each case is a CTest test; the ignored one is registered, disabled.
get_filename_component(_cmake_dir ${CMAKE_COMMAND} DIRECTORY)
set(_ctest ${_cmake_dir}/ctest)
step("the outside project's CTest run" ${_hermetic} ${CMAKE_COMMAND} -E chdir ${_consumer_build} ${_ctest}
     --output-on-failure)
if(NOT step_output MATCHES "100% tests passed, 0 tests failed out of 14"
   OR NOT step_output MATCHES "migrated\\.counts::parses counts \\.+ +Passed"
   OR NOT step_output MATCHES "consumer\\.ledger_survives_restart \\(Disabled\\)"
   OR NOT step_output MATCHES "consumer\\.ledger_sums_any_count<long long> \\.+ +Passed")
  fail("CTest did not run the outside project's cases one by one:\n${step_output}")
endif()

# A case left out of the table is named, and nothing runs.
execute_process(COMMAND ${_hermetic} ${EMULATOR} ${_consumer_build}/table_suite${EXECUTABLE_SUFFIX}
                RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
if(NOT _status EQUAL 101 OR NOT _err MATCHES "error: the case `forgotten` defined at [^\n]*table_suite\\.cpp:19:14 is missing from the case table"
   OR _out MATCHES "running")
  fail("a table without one of its cases was not refused (${_status}):\n${_out}\n${_err}")
endif()

# A case file built with every warning as an error warns of nothing in the
# harness: compiled alone by the build's compiler, and by g++ and clang++-16 when
# at hand, the installed headers named with -I, as a project's own.
set(_strict -std=c++20 -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wold-style-cast -Werror
            -fsyntax-only)
set(_strict_compilers ${CXX_COMPILER})
foreach(_name g++ clang++-16)
  find_program(_found_${_name} NAMES ${_name})
  if(_found_${_name})
    list(APPEND _strict_compilers ${_found_${_name}})
  endif()
endforeach()
list(REMOVE_DUPLICATES _strict_compilers)
foreach(_compiler IN LISTS _strict_compilers)
  step("compiling the strict case file with ${_compiler}" ${_compiler} ${_strict} -I${_harness_prefix}/include
       ${CONSUMER_SOURCE}/warnings_kept_out.cpp)
endforeach()

# A type with no way to be shown fails to compile with one assertion.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${_consumer_build} --target opaque_type_refused
                RESULT_VARIABLE _status OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
string(REGEX MATCHALL "error:" _errors "${_out}${_err}")
list(LENGTH _errors _error_count)
if(_status EQUAL 0 OR NOT _error_count EQUAL 1
   OR NOT "${_out}${_err}" MATCHES "harness: this type cannot be shown in a failure report")
  fail("an opaque type was not refused with one static assertion (${_status}, ${_error_count} errors):\n${_out}\n${_err}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
