// The system headers most test files share, precompiled once per build
// kind (tests/CMakeLists.txt). Only system headers: the project's own change
// too often. Tests of Qt code load test_pch_qt.h, which adds Qt's widgets;
// the others load this one (a precompiled Qt costs a file without Qt time).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
