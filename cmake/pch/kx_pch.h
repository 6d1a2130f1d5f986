// The standard headers most library files share, precompiled once per build
// kind for the libraries' bundles (kx_finish_targets in cmake/KxHelpers.cmake).
// Only system headers: the project's own change too often. A file still
// includes what it uses (GCC and plain builds compile without this).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
