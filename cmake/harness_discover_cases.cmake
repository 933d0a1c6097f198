# Run by CTest through the include file that harness_discover_tests writes:
# lists the suite's cases (its JSON listing, which carries the ignored mark
# and reason) and adds one test per case. Run by the build after each link
# (POST_BUILD discovery, harness_list_only set), it only writes the list,
# and a listing that fails is the build's error.

if(harness_list_only)
  file(REMOVE "${harness_cases_file}")
endif()

if(NOT EXISTS "${harness_executable}")
  # Shows up as a test that cannot run, rather than as no tests at all.
  add_test("${harness_test_prefix}NOT_BUILT" "${harness_executable}")
  return()
endif()

if(NOT EXISTS "${harness_cases_file}" OR "${harness_executable}" IS_NEWER_THAN "${harness_cases_file}")
  # The JSON listing is an unstable format: opt in for this one run (and
  # give CTest back its environment afterwards: the cases must not see it).
  # A second try: under wine the first start after its server came up can
  # fail on its own, which must not cost the whole list of cases.
  if(DEFINED ENV{HARNESS_UNSTABLE})
    set(unstable_before "$ENV{HARNESS_UNSTABLE}")
  else()
    unset(unstable_before)
  endif()
  set(ENV{HARNESS_UNSTABLE} 1)
  foreach(attempt 1 2)
    execute_process(COMMAND ${harness_emulator} "${harness_executable}" ${harness_extra_args} -Z unstable-options
                            --list --format json
                    WORKING_DIRECTORY "${harness_working_directory}"
                    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE status
                    TIMEOUT ${harness_discovery_timeout})
    if(status EQUAL 0)
      break()
    endif()
  endforeach()
  if(DEFINED unstable_before)
    set(ENV{HARNESS_UNSTABLE} "${unstable_before}")
  else()
    unset(ENV{HARNESS_UNSTABLE})
  endif()
  if(NOT status EQUAL 0 AND harness_list_only)
    message(FATAL_ERROR "listing the cases of ${harness_executable} failed (${status}): ${listing_errors}")
  elseif(NOT status EQUAL 0)
    message(WARNING "listing the cases of ${harness_executable} failed (${status}): ${listing_errors}")
    add_test("${harness_test_prefix}NOT_LISTED" "${harness_executable}" --list)
    return()
  endif()
  # Windows consoles may end lines with CR LF; the JSON texts escape both.
  string(REPLACE "\r" "" listing "${listing}")
  # One event per line; a bracket-free split keeps ';' inside names intact.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(content "")
  foreach(line IN LISTS lines)
    string(JSON event ERROR_VARIABLE not_json GET "${line}" event)
    if(not_json OR NOT event STREQUAL "discovered")
      continue()
    endif()
    string(JSON name GET "${line}" name)
    string(JSON ignored GET "${line}" ignore)
    string(JSON reason GET "${line}" ignore_message)
    set(test "${harness_test_prefix}${name}")
    string(APPEND content "add_test([==[${test}]==]")
    foreach(part IN LISTS harness_emulator)
      string(APPEND content " [==[${part}]==]")
    endforeach()
    string(APPEND content " [==[${harness_executable}]==]")
    foreach(part IN LISTS harness_extra_args)
      string(APPEND content " [==[${part}]==]")
    endforeach()
    string(APPEND content " --exact [==[${name}]==])\n"
           "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${harness_working_directory}]==])\n")
    if(ignored)
      string(APPEND content "set_tests_properties([==[${test}]==] PROPERTIES DISABLED TRUE LABELS ignored "
                            "HARNESS_IGNORE_REASON [==[${reason}]==])\n")
    endif()
    if(harness_properties)
      string(APPEND content "set_tests_properties([==[${test}]==] PROPERTIES")
      foreach(part IN LISTS harness_properties)
        string(APPEND content " [==[${part}]==]")
      endforeach()
      string(APPEND content ")\n")
    endif()
  endforeach()
  file(WRITE "${harness_cases_file}" "${content}")
endif()
if(NOT harness_list_only)
  include("${harness_cases_file}")
endif()
