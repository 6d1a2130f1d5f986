# Debian packages of the project, and the installer both README commands use.
# Sourced by scripts/run-demo, scripts/test and scripts/fuzz.

# What the program needs to build and run.
KX_RUN_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache lld
  qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev qt6-image-formats-plugins libgl-dev
  libftdi1-dev libgif-dev fonts-dejavu-core
  libfftw3-dev
)
# What the tests and benchmarks need on top.
KX_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-numpy python3-scikit-rf
  xvfb xauth poppler-utils desktop-file-utils libx11-dev libxtst-dev
  clang libclang-rt-14-dev
  qemu-user
)

# Installs the packages that are not installed yet; does nothing when all are.
kx_install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The compiler cache: another checkout of the same commit hits the same
# entries. The tests' precompiled header asks for the sloppiness ccache
# needs with one; no source of ours uses __DATE__ or __TIME__.
# Depend mode: the cache key takes the include files from the compiler's own
# dependency file (the Ninja builds pass -MD), so a miss costs no extra run
# of the preprocessor (about 0.6 s a file, a tenth of a cold CI run's
# compiling); a hit still needs every file the compile read unchanged.
kx_use_compiler_cache() {
  export CCACHE_BASEDIR="$1" CCACHE_NOHASHDIR=true CCACHE_DEPEND=true
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
}

# Configures a test build in $1 with clang when it is installed (GCC
# otherwise): clang compiles the test files in about 60% of GCC's time, and
# CI compiles everything twice. A build folder made by the other compiler is
# made afresh: CMake keeps the compiler of its first configuration.
#   $2  normal | sanitize
# Prints "clang" or "gcc".
#
# normal: optimised as released, line tables for failure traces; the
# benchmarks build in scripts/bench's own Release build, not here (CI runs
# no benchmark). sanitize: AddressSanitizer and UndefinedBehaviorSanitizer, -O1,
# the window libraries -O0 (KX_WINDOWS_CODE_OPTIONS, cmake/KxHelpers.cmake),
# line tables; with clang it is also the fuzz build: the code is instrumented
# for libFuzzer's coverage and the fuzz targets are built beside the tests,
# so CI compiles the sources once for both.
kx_configure_build() {
  local build="$1" kind="$2"
  local want=gcc have=""
  local -a compilers=()
  if command -v clang++ >/dev/null; then
    want=clang
    compilers=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)
  fi
  if [ -f "$build/CMakeCache.txt" ]; then
    have=gcc
    grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt" && have=clang
  fi
  if [ -n "$have" ] && [ "$have" != "$want" ]; then
    rm -rf "$build"
  fi
  local -a kindArgs=()
  if [ "$kind" = sanitize ]; then
    local fuzz=OFF
    [ "$want" = clang ] && fuzz=ON
    kindArgs=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DSANITIZE=ON
              -DKX_BUILD_FUZZ=$fuzz -DKX_BUILD_BENCH=OFF -DKX_WINDOWS_CODE_OPTIONS=-O0)
  else
    kindArgs=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DSANITIZE=OFF
              -DKX_BUILD_FUZZ=OFF -DKX_BUILD_BENCH=OFF -DKX_WINDOWS_CODE_OPTIONS=)
  fi
  # normal: each library compiles as one translation unit and, with clang,
  # the tests and the libraries load precompiled system headers, kept under
  # $KX_PCH_DIR when it is set (a cold measurement points it at an empty
  # folder), else under the build's default, /var/tmp/kx52-pch.
  # sanitize: the same bundles, but no precompiled headers, so a file that
  # does not include what it uses fails there, as in a plain cmake build (the
  # precompiled headers would give it the Qt and std headers it forgot). Each
  # library file by itself as well cost a cold CI run about 6 minutes more.
  kindArgs+=(-DKX_UNITY=ON)
  if [ "$kind" = sanitize ]; then
    kindArgs+=(-DKX_PCH=OFF)
  else
    [ "$want" = clang ] && kindArgs+=(-DKX_PCH=ON)
    [ -n "${KX_PCH_DIR:-}" ] && kindArgs+=(-DKX_PCH_DIR="$KX_PCH_DIR")
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "${compilers[@]}" -DKX_BUILD_TESTS=ON "${kindArgs[@]}" >/dev/null
  echo "$want"
}
