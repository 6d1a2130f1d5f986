# Debian packages of the project, and the installer both README commands use.
# Sourced by scripts/run-demo and scripts/test.

# What the program needs to build and run.
KX_RUN_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev qt6-image-formats-plugins libgl-dev
  libftdi1-dev libgif-dev fonts-dejavu-core
)
# What the tests and benchmarks need on top.
KX_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-numpy python3-scikit-rf
  xvfb xauth poppler-utils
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
