# Sourced by ./test, ./run and ./bench: installs the Debian packages the build needs.
#   vq_ensure_packages pkg...   installs whatever is missing (apt-get update once, if needed)

VQ_BUILD_PACKAGES="cmake ninja-build g++ pkg-config ccache qt6-base-dev libgl-dev liblzo2-dev zlib1g-dev fonts-wqy-microhei qtkeychain-qt6-dev qt6-webengine-dev qt6-multimedia-dev qt6-speech-dev"
VQ_TEST_PACKAGES="$VQ_BUILD_PACKAGES dpkg-dev desktop-file-utils appstream clang-14 libfuzzer-14-dev libclang-rt-14-dev libgtest-dev libgmock-dev dante-server microsocks tinyproxy"
VQ_BENCH_PACKAGES="$VQ_BUILD_PACKAGES libbenchmark-dev"
VQ_PACKAGE_PACKAGES="$VQ_BUILD_PACKAGES dpkg-dev file"

vq_ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || { echo "missing packages (${missing[*]}) and no sudo to install them" >&2; return 1; }
        sudo=(sudo)
    fi
    echo "installing: ${missing[*]}"
    local apt=(apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=300)
    if ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" "${apt[@]}" "${missing[@]}"; then
        "${sudo[@]}" apt-get update -o DPkg::Lock::Timeout=300
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" "${apt[@]}" "${missing[@]}"
    fi
}
