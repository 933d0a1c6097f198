# Run by CTest (from the include file that tests/suite.cmake generates):
# adds one test per case of the suite, named suite_test_prefix + case name,
# each running the suite on that case alone. The listing is taken again only
# when the executable is newer than the list made from it.
#
# Input variables: suite_executable, suite_emulator (empty natively),
# suite_cases_file, suite_test_prefix.

if(NOT EXISTS "${suite_executable}")
  # Shows up as a test that cannot run, rather than as no tests at all.
  add_test("${suite_test_prefix}NOT_BUILT" "${suite_executable}")
  return()
endif()

if(NOT EXISTS "${suite_cases_file}" OR "${suite_executable}" IS_NEWER_THAN "${suite_cases_file}")
  # A second try: under wine the first start after the server came up can
  # fail on its own, which must not cost the whole list of cases.
  foreach(attempt 1 2)
    execute_process(COMMAND ${suite_emulator} "${suite_executable}" --list --format terse
                    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE status
                    TIMEOUT 300)
    if(status EQUAL 0)
      break()
    endif()
  endforeach()
  if(NOT status EQUAL 0)
    message(WARNING "listing the cases of ${suite_executable} failed (${status}): ${listing_errors}")
    add_test("${suite_test_prefix}NOT_LISTED" "${suite_executable}" --list)
    return()
  endif()
  # Windows consoles may end lines with CR LF.
  string(REPLACE "\r" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(content "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(.+): test$")
      set(name "${CMAKE_MATCH_1}")
      set(test "${suite_test_prefix}${name}")
      string(APPEND content
             "add_test([==[${test}]==] ${suite_emulator} [==[${suite_executable}]==] --exact [==[${name}]==])\n"
             # With --exact only this case runs, so "1 ignored" means it was
             # this one: report it as skipped, as its reason says.
             "set_tests_properties([==[${test}]==] PROPERTIES SKIP_REGULAR_EXPRESSION [==[; 1 ignored;]==])\n")
    endif()
  endforeach()
  file(WRITE "${suite_cases_file}" "${content}")
endif()
include("${suite_cases_file}")
