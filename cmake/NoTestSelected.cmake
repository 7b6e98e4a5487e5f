# GoogleTest 1.12 (Debian 12) passes a run whose filter selects no test, and has no
# --gtest_fail_if_no_test_selected yet. A test that runs a GoogleTest program with a
# filter (gtest_discover_tests runs each test that way) fails on the summary such a run
# prints instead:
#     set_tests_properties(<test> PROPERTIES FAIL_REGULAR_EXPRESSION "${tilvar_no_test_selected}")
# CTest still fails the test on a non-zero exit as well.
set(tilvar_no_test_selected "Running 0 tests from")
