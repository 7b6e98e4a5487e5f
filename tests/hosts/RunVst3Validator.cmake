# Runs Steinberg's VST3 validator on the built bundle and judges its report.
#
#   cmake -DVALIDATOR=<path> -DBUNDLE=<TilvarOspen.vst3> [-DEXTENSIVE=ON] -DLOG=<file> -P RunVst3Validator.cmake
#
# TilvarOspen's one factory program has an empty name, which the validator's
# "Scan Programs" test reports as an error. That is the product's behaviour, so
# the run passes when that test is the only one that fails, with that error as
# its only error, and fails on anything else: another failed test, an error
# outside that test, a test that could not be set up or torn down, a summary
# that disagrees, or a crash.

foreach(required VALIDATOR BUNDLE LOG)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "RunVst3Validator.cmake needs -D${required}=...")
    endif()
endforeach()

if(NOT EXISTS "${VALIDATOR}")
    message(FATAL_ERROR "The VST3 validator is missing at ${VALIDATOR}: "
                        "scripts/setup/20-vst3-validator.sh builds it.")
endif()
if(NOT IS_DIRECTORY "${BUNDLE}")
    message(FATAL_ERROR "No VST3 bundle at ${BUNDLE}: build the TilvarOspen_VST3 target.")
endif()

set(arguments)
if(EXTENSIVE)
    list(APPEND arguments -e)
endif()

# One variable for both pipes keeps the error lines inside the test they belong to.
execute_process(
    COMMAND "${VALIDATOR}" ${arguments} "${BUNDLE}"
    OUTPUT_VARIABLE report
    ERROR_VARIABLE report
    RESULT_VARIABLE exit_code
    TIMEOUT 900)
file(WRITE "${LOG}" "${report}")

set(allowed_error "Programlist 000->Program 000: has no name!!!")
set(allowed_test "Scan Programs")

# Walk the report test by test. A test starts with "[<name>...]" and ends with
# "[Succeeded]" or "[XXXXXXX Failed]"; the validator prints every error of a
# test as "ERROR: ..." between the two.
# CMake lists split at ";" except inside square brackets, so both are replaced
# before the report is cut into lines: "[" and "]" become "(#" and "#)".
string(REPLACE ";" "," report_for_lists "${report}")
string(REPLACE "[" "(#" report_for_lists "${report_for_lists}")
string(REPLACE "]" "#)" report_for_lists "${report_for_lists}")
string(REPLACE "\n" ";" lines "${report_for_lists}")

set(problems)
set(current_test "")
set(current_errors)
set(failed_tests)
set(failed_count_in_report "")
set(passed_count_in_report "")

foreach(line IN LISTS lines)
    list(JOIN current_errors " | " errors_text)
    if(line MATCHES "^\\(#Succeeded#\\)$")
        if(current_errors)
            list(APPEND problems "test [${current_test}] succeeded but printed errors: ${errors_text}")
        endif()
        set(current_test "")
        set(current_errors)
    elseif(line MATCHES "^\\(#XXXXXXX Failed#\\)$")
        list(APPEND failed_tests "${current_test}")
        if(NOT current_test STREQUAL allowed_test)
            list(APPEND problems "test [${current_test}] failed: ${errors_text}")
        elseif(NOT current_errors STREQUAL "${allowed_error}")
            list(APPEND problems "test [${current_test}] failed with other errors than the unnamed program: ${errors_text}")
        endif()
        set(current_test "")
        set(current_errors)
    elseif(line MATCHES "^\\(#([^:#]+)(:.*)?#\\)$")
        set(current_test "${CMAKE_MATCH_1}")
        set(current_errors)
    elseif(line MATCHES "^ERROR: (.*)$")
        if(current_test STREQUAL "")
            list(APPEND problems "error outside any test: ${CMAKE_MATCH_1}")
        else()
            list(APPEND current_errors "${CMAKE_MATCH_1}")
        endif()
    elseif(line MATCHES "Failed to (setup|teardown) test")
        list(APPEND problems "a test failed to ${CMAKE_MATCH_1}: ${line}")
    elseif(line MATCHES "^Result: ([0-9]+) tests passed, ([0-9]+) tests failed")
        set(passed_count_in_report "${CMAKE_MATCH_1}")
        set(failed_count_in_report "${CMAKE_MATCH_2}")
    elseif(line MATCHES "^(Error|Could not)")
        list(APPEND problems "${line}")
    endif()
endforeach()

if(NOT current_test STREQUAL "")
    list(APPEND problems "the report stops inside test [${current_test}] (crash?)")
endif()

list(LENGTH failed_tests failed_count)
if(failed_count_in_report STREQUAL "")
    list(APPEND problems "no \"Result: ...\" summary line")
else()
    if(NOT failed_count_in_report EQUAL 1 OR NOT failed_count EQUAL 1)
        list(APPEND problems "expected exactly one failed test ([${allowed_test}]), the summary says ${failed_count_in_report}, the report shows ${failed_count}")
    endif()
    if(passed_count_in_report EQUAL 0)
        list(APPEND problems "no test passed")
    endif()
endif()

# The validator exits with a non-zero code exactly when a test failed; with the
# one expected failure any other result (a signal, a timeout text) is a fault.
if(NOT exit_code MATCHES "^[0-9]+$" OR exit_code EQUAL 0)
    list(APPEND problems "unexpected exit code: ${exit_code}")
endif()

if(problems)
    list(JOIN problems "\n  " problem_text)
    message(FATAL_ERROR "VST3 validator (${VALIDATOR} ${arguments}) on ${BUNDLE}:\n  ${problem_text}\n"
                        "Full report: ${LOG}")
endif()

message(STATUS "VST3 validator: ${passed_count_in_report} tests passed; the one failure is the "
               "unnamed factory program, as designed. Report: ${LOG}")
