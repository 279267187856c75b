# Shared by the set-up commands: installs what is missing, then configures
# and builds into build/. Sourced, not run.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
RUN_DIR="$BUILD/run"

ensure_packages() {
    local wanted missing=()
    wanted=$(grep -v '^#' "$ROOT/scripts/packages.txt" | grep .)
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Quorvane needs these Debian packages; install them with:" >&2
        echo "sudo apt-get install -y ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
}

# build_all [TARGET...]: everything, or only the targets named.
build_all() {
    local werror=OFF
    [ "${CI:-}" = "true" ] && werror=ON
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WERROR=$werror >/dev/null
    if [ $# -gt 0 ]; then
        cmake --build "$BUILD" -j"$(nproc)" --target "$@"
    else
        cmake --build "$BUILD" -j"$(nproc)"
    fi
}
