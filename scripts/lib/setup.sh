# shellcheck shell=bash
# Sourced by the scripts that build the project: installs what is missing and runs CMake.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
jobs=$(getconf _NPROCESSORS_ONLN)

# What it takes to build everything and to mount a volume.
build_packages=(
    g++ cmake ninja-build pkg-config ca-certificates fuse3
    libpoco-dev libssl-dev libsqlite3-dev libfuse-dev libutf8proc-dev libboost-dev libgtest-dev libgmock-dev
    zlib1g-dev
)

fail() {
    echo "${0##*/}: $*" >&2
    exit 1
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        fail "there is no sudo here; run this as root, then try again: $*"
    fi
}

install_debian_packages() {
    local package missing=()
    for package in "$@"; do
        dpkg-query -W -f '${db:Status-Status}\n' "$package" 2>/dev/null | grep -qx installed || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0

    echo "Installing ${missing[*]}"
    as_root sh -c 'apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@"' \
        sh "${missing[@]}"
}

# Nothing is installed unasked on a Mac: macFUSE needs the user's approval in the system settings anyway.
check_macos_packages() {
    command -v brew >/dev/null ||
        fail "install Xcode's command line tools (xcode-select --install) and Homebrew, then try again"
    local formula missing=()
    for formula in cmake ninja pkgconf poco openssl@3 utf8proc boost googletest; do
        brew list --formula "$formula" >/dev/null 2>&1 || missing+=("$formula")
    done
    [ ${#missing[@]} -eq 0 ] || fail "run this, then try again: brew install ${missing[*]}"
    pkg-config --exists fuse || fail "run this, then try again: brew install --cask macfuse"
}

# require_packages [<Debian package>...]
# Makes sure of the build's packages and of those that the calling script needs besides.
require_packages() {
    if [ "$(uname -s)" = Darwin ]; then
        check_macos_packages
    elif command -v apt-get >/dev/null; then
        install_debian_packages "${build_packages[@]}" "$@"
    else
        echo "This is not Debian. If something is missing, install the likes of: ${build_packages[*]} $*" >&2
    fi
}

# configure <build folder> [<CMake option>...]
configure() {
    local folder=$1
    shift
    # A folder that was configured by hand keeps its generator.
    [ -f "$folder/CMakeCache.txt" ] || set -- -G Ninja "$@"
    cmake -S "$root" -B "$folder" --log-level=WARNING "$@"
}

# build <build folder> [<target>...]
build() {
    local folder=$1
    shift
    [ $# -eq 0 ] || set -- --target "$@"
    cmake --build "$folder" --parallel "$jobs" "$@"
}
