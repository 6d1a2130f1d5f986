// The source and build folders of the tests, as functions: a folder's name
// on the compiler's command line would keep every test object out of the
// compiler cache of another checkout of the same commit.
#pragma once

const char* KxTestSourceDir();
const char* KxTestBinaryDir();
