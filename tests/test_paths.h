// The source and build folders of the tests, as variables: a folder's name
// on the compiler's command line would keep every test object out of the
// compiler cache of another checkout of the same commit.
#pragma once

extern const char* const kKxTestSourceDir;
extern const char* const kKxTestBinaryDir;
