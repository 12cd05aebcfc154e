# Shared by scripts/run and scripts/test: install what the build needs, configure, build.
# Sourced, not run.

project_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$project_root/build}

# The Debian packages each command needs, in one place: scripts/run installs the build
# packages, scripts/web those and the web packages, scripts/test all of them.
build_packages=(
  cmake g++ make pkg-config
  libpng-dev zlib1g-dev libgif-dev libsdl2-dev libx11-dev libchafa-dev console-setup-linux
)

# What the tests add.
test_packages=(
  libgtest-dev libbenchmark-dev
  # the window's end-to-end tests: a private X server, typed keys, screenshots
  xvfb xdotool imagemagick x11-utils openbox
  # the terminal's end-to-end tests; a system call held up in a save; a folder's default ACL
  tmux strace acl
  # the fuzzer; the code's format
  clang libclang-rt-14-dev clang-format
  # the installation and the .deb: cpack's dependency search, and the checkers
  dpkg-dev lintian desktop-file-utils mandoc
  # videos (--video), written and read back through FFmpeg's libraries
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
)

# The aarch64 build, run under qemu with the arm64 libraries beside the native ones.
cross_packages=(
  g++-aarch64-linux-gnu qemu-user
  libc6:arm64 libstdc++6:arm64 libpng-dev:arm64 zlib1g-dev:arm64 libgtest-dev:arm64
)

# The web build (scripts/web) and its tests in a real browser.
web_packages=(
  emscripten dpkg-dev nodejs python3 chromium chromium-driver python3-selenium python3-pil
  googletest  # its sources, built for wasm by scripts/web --unit-tests
)

# The Windows build (scripts/windows), tested under wine.
windows_packages=(
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 nsis dpkg-dev
)

# Installs those of the packages given that are missing (apt-get, through sudo unless root).
# Where there is no apt-get, says which packages (by their Debian names) the build needs, and
# goes on: the build then says what it cannot find.
install_missing_packages() {
  local missing=() sudo=()
  if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
    echo "$(basename "$0"): this system has no apt-get; install these packages (Debian's names) or their equivalents:" >&2
    echo "  $*" >&2
    return 0
  fi
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  if [[ " ${missing[*]}" == *:arm64* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    "${sudo[@]}" dpkg --add-architecture arm64
  fi
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# Makes `apt-get source` work where apt has no deb-src entry: the system's own deb entries are
# mirrored as deb-src (the same URIs, suites and components), in a file of the project's.
enable_source_packages() {
  apt-get source --print-uris zlib >/dev/null 2>&1 && return 0
  local sudo=() folder=/etc/apt/sources.list.d
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # deb822 files: each paragraph whose Types has deb, again with Types: deb-src.
  local paragraphs
  paragraphs=$(cat "$folder"/*.sources 2>/dev/null | awk 'BEGIN { RS = ""; FS = "\n" }
    { deb = 0; off = 0
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^Types:/ && $i ~ /[ \t]deb([ \t]|$)/) deb = 1
        if ($i ~ /^Enabled:[ \t]*no/) off = 1
      }
      if (!deb || off) next
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^#/) continue
        if ($i ~ /^Types:/) print "Types: deb-src"; else print $i
      }
      print "" }')
  # One-line lists: each deb line again as deb-src.
  local lines
  # Either file may be missing (a system of deb822 files alone): cat's complaint is no failure.
  lines=$({ cat /etc/apt/sources.list "$folder"/*.list 2>/dev/null || true; } | sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p')
  if [ -z "$paragraphs" ] && [ -z "$lines" ]; then
    echo "$(basename "$0"): apt has no deb entry to mirror as deb-src; add one for the source packages" >&2
    return 1
  fi
  [ -n "$paragraphs" ] && printf '%s\n' "$paragraphs" | "${sudo[@]}" tee "$folder/fractal-tree-sources.sources" >/dev/null
  [ -n "$lines" ] && printf '%s\n' "$lines" | "${sudo[@]}" tee "$folder/fractal-tree-sources.list" >/dev/null
  "${sudo[@]}" apt-get update
}

# One source package into the current folder: its newest version, or where a mirror lists that
# version but does not have its files yet, the newest one it has.
fetch_source() {
  apt-get source --download-only "$1" >/dev/null 2>&1 && return 0
  local version
  for version in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -rV); do
    rm -f "$1"_*
    apt-get source --download-only "$1=$version" >/dev/null 2>&1 && return 0
  done
  echo "$(basename "$0"): no version of the source package $1 could be downloaded" >&2
  return 1
}

# In CI (CI=true) a warning fails the build.
strict=()
[ "${CI:-}" = "true" ] && strict=(-DFRACTAL_TREE_WERROR=ON)

# Configures and builds, with the CMake options given: every target, or those that
# build_targets names (scripts/run: the program alone).
build_targets=()
configure_and_build() {
  cmake -S "$project_root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "${strict[@]}" "$@"
  cmake --build "$build_dir" --parallel "$(nproc)" ${build_targets[@]+--target "${build_targets[@]}"}
}
