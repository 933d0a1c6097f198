# Runs one approval scenario (see CMakeLists.txt) and compares its masked
# record with the expected file, or rewrites that file when
# APPROVAL_UPDATE is set.

separate_arguments(_arguments UNIX_COMMAND "${ARGUMENTS}")
separate_arguments(_environment UNIX_COMMAND "${ENVIRONMENT}")

# Hermetic: the caller's own settings of the harness must not leak in.
set(_unset)
foreach(_variable HARNESS_TEST_THREADS HARNESS_NOCAPTURE HARNESS_UNSTABLE HARNESS_TEST_SHUFFLE
                  HARNESS_TEST_SHUFFLE_SEED HARNESS_TEST_TIME_UNIT HARNESS_TEST_TIME_INTEGRATION
                  HARNESS_TEST_TIME_DOCTEST HARNESS_MIN_STACK HARNESS_BACKTRACE DEMO_SLOW_MS)
  list(APPEND _unset --unset=${_variable})
endforeach()

# A fresh working directory, for scenarios that write files (a log file).
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${_unset} WINEDEBUG=-all ${_environment} ${EMULATOR} ${PROGRAM} ${_arguments}
  WORKING_DIRECTORY ${WORK_DIR}
  OUTPUT_VARIABLE _out
  ERROR_VARIABLE _err
  RESULT_VARIABLE _status)

set(_record "--- status: ${_status}\n--- stdout\n${_out}\n--- stderr\n${_err}\n")
file(GLOB _written RELATIVE ${WORK_DIR} ${WORK_DIR}/*)
list(SORT _written)
foreach(_file IN LISTS _written)
  file(READ ${WORK_DIR}/${_file} _content)
  string(APPEND _record "--- file ${_file}\n${_content}\n")
endforeach()
string(APPEND _record "--- end\n")

# Masks: only what varies from run to run or between platforms.
string(REPLACE "${PROGRAM}" "<program>" _record "${_record}")
string(REGEX REPLACE "Usage: [^\n]* \\[OPTIONS\\]" "Usage: <program> [OPTIONS]" _record "${_record}")
string(REGEX REPLACE "finished in [0-9]+\\.[0-9][0-9]s" "finished in <T>" _record "${_record}")
string(REGEX REPLACE "<[0-9]+\\.[0-9][0-9][0-9]s>" "<TIME>" _record "${_record}")
string(REGEX REPLACE "\"exec_time\": [0-9.e+-]+" "\"exec_time\": <T>" _record "${_record}")
string(REGEX REPLACE "thread '([^'\n]*)' \\([0-9]+\\) panicked" "thread '\\1' (<ID>) panicked" _record "${_record}")
string(REGEX REPLACE "bench: +[0-9,.]+ ns/iter \\(\\+/- [0-9,.]+\\)" "bench: <B> ns/iter (+/- <B>)" _record
       "${_record}")
# The command that runs a case again names the program as the program sees
# itself (under an emulator, not as it was started).
string(REGEX REPLACE "(reproduce with: |\"reproduce\": \")[^\n\"]*--exact" "\\1<program> --exact" _record "${_record}")
# On Windows the program stands quoted, as cmd.exe takes it.
string(REGEX REPLACE "reproduce with: [^\n\"]*\"[^\n\"]*\" --exact" "reproduce with: <program> --exact" _record "${_record}")
# The XML output file says when and where it was written, and where each
# case is defined.
string(REGEX REPLACE "timestamp=\"[^\"]*\" hostname=\"[^\"]*\"" "timestamp=\"<WHEN>\" hostname=\"<HOST>\"" _record
       "${_record}")
string(REGEX REPLACE "file=(\"?)([A-Za-z0-9_]+)\\\\([A-Za-z0-9_]+)\\\\" "file=\\1\\2/\\3/" _record "${_record}")
# GitHub's commands are stopped around the report by a token of the run's own.
string(REGEX REPLACE "::stop-commands::[0-9a-f]+\n" "::stop-commands::<TOKEN>\n" _record "${_record}")
string(REGEX REPLACE "\n::[0-9a-f]+::\n" "\n::<TOKEN>::\n" _record "${_record}")
# Windows shows source paths with backslashes.
string(REGEX REPLACE "panicked at ([A-Za-z0-9_]+)\\\\([A-Za-z0-9_]+)\\\\" "panicked at \\1/\\2/" _record "${_record}")
# A seed the clock chose (nanoseconds since 1970: many digits); the small
# seeds that scenarios give stay visible.
string(REGEX REPLACE "shuffle seed: [0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]+\\)" "shuffle seed: <SEED>)"
       _record "${_record}")

set(_neutral ${EXPECTED}.txt)
set(_specific ${EXPECTED}.${PLATFORM}.txt)

if(DEFINED ENV{APPROVAL_UPDATE})
  if(PLATFORM STREQUAL "native")
    file(WRITE ${_neutral} "${_record}")
  else()
    set(_same FALSE)
    if(EXISTS ${_neutral})
      file(READ ${_neutral} _neutral_text)
      if(_neutral_text STREQUAL _record)
        set(_same TRUE)
      endif()
    endif()
    if(_same)
      file(REMOVE ${_specific})
    else()
      file(WRITE ${_specific} "${_record}")
    endif()
  endif()
  return()
endif()

if(EXISTS ${_specific})
  set(_expected_file ${_specific})
else()
  set(_expected_file ${_neutral})
endif()
if(NOT EXISTS ${_expected_file})
  message(FATAL_ERROR "no expected file ${_expected_file}; write it with APPROVAL_UPDATE=1 and review it")
endif()
file(READ ${_expected_file} _expected)
if(NOT _expected STREQUAL _record)
  file(WRITE ${WORK_DIR}.actual.txt "${_record}")
  find_program(_diff diff)
  if(_diff)
    execute_process(COMMAND ${_diff} -u ${_expected_file} ${WORK_DIR}.actual.txt)
  else()
    message("---- actual:\n${_record}")
  endif()
  message(FATAL_ERROR "output differs from ${_expected_file} (actual in ${WORK_DIR}.actual.txt)")
endif()
