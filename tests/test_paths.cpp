/*
 * Defines the two folder variables from macros the build supplies.
 */
#include "tests/test_paths.h"

const char* const kKxTestSourceDir = KX_TEST_SOURCE_DIR;
const char* const kKxTestBinaryDir = KX_TEST_BINARY_DIR;
