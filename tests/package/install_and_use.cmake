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

set(_configure ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE} -B ${_consumer_build} -G "${GENERATOR}"
               -DCMAKE_PREFIX_PATH=${_prefix} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}")
if(TOOLCHAIN_FILE)
  # The cross toolchain looks for packages only below the cross root; name
  # the installed one directly.
  file(GLOB_RECURSE _config ${_prefix}/handoff_harnessConfig.cmake)
  get_filename_component(_config_dir "${_config}" DIRECTORY)
  list(APPEND _configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -Dhandoff_harness_DIR=${_config_dir})
else()
  list(APPEND _configure -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
step("configuring the outside project" ${_configure})
step("building the outside project" ${CMAKE_COMMAND} --build ${_consumer_build})

step("the outside project's suite" ${_hermetic} ${EMULATOR} ${_consumer_build}/consumer_suite${EXECUTABLE_SUFFIX})
if(NOT step_output MATCHES "test result: ok\\. 1 passed; 0 failed; 1 ignored")
  fail("the outside project's suite did not run its cases:\n${step_output}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
