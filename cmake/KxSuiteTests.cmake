# Run by CTest before the tests start (a TEST_INCLUDE_FILES script): lists
# the suites of one GoogleTest executable and registers one CTest test per
# suite. A process per suite instead of per test case keeps the start-up
# cost of Qt and of the sanitizer runtimes to a few hundred launches, while
# every test case still runs, in its suite's order, and a failure names its
# suite.
#   KX_TEST_EXE   the executable
#   KX_TEST_NAME  its target name
#   KX_TEST_ENV   the environment of each test (list)
if(NOT EXISTS "${KX_TEST_EXE}")
  add_test("${KX_TEST_NAME}_NOT_BUILT" "${KX_TEST_NAME}_NOT_BUILT")
  return()
endif()
set(ENV{QT_QPA_PLATFORM} offscreen)
set(ENV{KX_TEST} 1)
execute_process(COMMAND "${KX_TEST_EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_err RESULT_VARIABLE rc
  TIMEOUT 120)
if(NOT rc EQUAL 0)
  # Registered as a failing test so the run reports it instead of skipping.
  add_test("${KX_TEST_NAME}_LISTING_FAILED" "${KX_TEST_EXE}" --gtest_list_tests)
  return()
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in column one and end with "." (a typed or value-
  # parameterised suite adds a "  # TypeParam = ..." comment).
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    add_test("${KX_TEST_NAME}:${suite}" "${KX_TEST_EXE}" "--gtest_filter=${suite}.*")
    set_tests_properties("${KX_TEST_NAME}:${suite}" PROPERTIES ENVIRONMENT "${KX_TEST_ENV}")
  endif()
endforeach()
