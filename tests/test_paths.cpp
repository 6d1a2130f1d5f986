#include "tests/test_paths.h"

const char* KxTestSourceDir() { return KX_TEST_SOURCE_DIR; }
const char* KxTestBinaryDir() { return KX_TEST_BINARY_DIR; }
