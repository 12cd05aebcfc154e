# Shared by scripts/run and scripts/test: install what the build needs, configure, build.
# Sourced, not run.

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$project_root/build}

# Debian packages the build and the tests need.
packages=(
  cmake g++ make pkg-config
  libpng-dev zlib1g-dev libsdl2-dev libchafa-dev console-setup-linux
  libgtest-dev libbenchmark-dev
  # the window's end-to-end tests: a private X server, typed keys, screenshots
  xvfb xdotool imagemagick libx11-dev
  # the terminal's end-to-end tests
  tmux
  # the fuzzer
  clang libclang-rt-14-dev
)

install_missing_packages() {
  local missing=()
  for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# In CI (CI=true) a warning fails the build.
strict=()
[ "${CI:-}" = "true" ] && strict=(-DFRACTAL_TREE_WERROR=ON)

configure_and_build() {
  cmake -S "$project_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "${strict[@]}" "$@"
  cmake --build "$build_dir" --parallel "$(nproc)"
}
