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
  xvfb xauth poppler-utils desktop-file-utils
  clang libclang-rt-14-dev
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

# Configures the sanitizer build in $1 (AddressSanitizer and
# UndefinedBehaviorSanitizer, -O1, line tables). With clang it is also the
# fuzz build: the code is instrumented for libFuzzer's coverage, and the fuzz
# targets are built beside the tests, so CI compiles the sources once for
# both. Without clang, GCC builds the tests alone. Prints "clang" or "gcc".
kx_configure_sanitizer() {
  local build="$1"
  local fuzz=OFF
  local -a compilers=()
  if command -v clang++ >/dev/null; then
    fuzz=ON
    compilers=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)
  fi
  # A build folder made by the other compiler is made afresh: CMake keeps the
  # compiler of its first configuration.
  local want=gcc have=""
  [ "$fuzz" = ON ] && want=clang
  if [ -f "$build/CMakeCache.txt" ]; then
    have=gcc
    grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt" && have=clang
  fi
  if [ -n "$have" ] && [ "$have" != "$want" ]; then
    rm -rf "$build"
  fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" "${compilers[@]}" \
    -DSANITIZE=ON -DKX_UNITY=ON -DKX_BUILD_FUZZ=$fuzz -DKX_BUILD_TESTS=ON -DKX_BUILD_BENCH=OFF >/dev/null
  echo "$want"
}
