#!/usr/bin/env bash
# Installs the Debian packages that are missing for a purpose:
#   install-packages.sh run    building and running (./run.sh)
#   install-packages.sh test   that, and everything the tests use (./test.sh)
#   install-packages.sh web    building and running, and the web edition (./web.sh)
#   install-packages.sh deb    building, and the Debian package (cmake --workflow --preset package)
#   install-packages.sh format the source formatter (tools/format.sh)
#   install-packages.sh windows  the Windows edition (preset windows) and its tests
set -euo pipefail
purpose="${1:-run}"

# Building and running.
run_packages=(
  cmake ninja-build g++ pkg-config musl-dev
  libsdl2-dev libpng-dev zlib1g-dev libhwy-dev libstb-dev libx11-dev
  console-setup-linux
)

# The Debian package: dpkg-shlibdeps finds its Depends.
deb_packages=(dpkg-dev)

# The tests: GoogleTest and the benchmark, clang's fuzzer and sanitizer runtime,
# the window under Xvfb, the checkers of images and installed files, and the
# package's checker and its install into a throwaway root.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool openbox x11-utils
  python3 python3-pil
  desktop-file-utils groff-base
  lintian fakeroot
)

# The web edition: emscripten (its optimiser runs on node) and a server; its tests
# drive Debian's Chromium through puppeteer-core from npm.
# The Windows edition: mingw-w64 cross-builds it, GoogleTest's sources are built
# for it, and its tests run under wine.
windows_packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest wine wine64)

web_packages=(emscripten nodejs python3)
web_test_packages=(npm chromium)
# Some builds of nodejs (NodeSource's) bring npm themselves and conflict with Debian's.
if command -v npm >/dev/null; then web_test_packages=(chromium); fi

case "$purpose" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${deb_packages[@]}" "${test_packages[@]}" "${web_packages[@]}"
                  "${web_test_packages[@]}" "${windows_packages[@]}") ;;
  windows) packages=("${run_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}") ;;
  web) packages=("${run_packages[@]}" "${web_packages[@]}") ;;
  deb) packages=("${run_packages[@]}" "${deb_packages[@]}") ;;
  format) packages=(clang-format) ;;
  *) echo "usage: $0 run|test|web|deb|format|windows" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
