#!/usr/bin/env bash
# The installed program and its Debian package, from a finished build tree:
#   package_test.sh BUILD_DIR
# 1. an install into a temporary root holds exactly the expected files;
# 2. the desktop entry and the AppStream data validate;
# 3. CPack builds the package, its control data names the run-time dependencies and it
#    holds the same files;
# 4. the client unpacked from the package starts offscreen and writes a screenshot.
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

id=com.krm.Velonquist
expected=$(
    printf '%s\n' usr/bin/velonquist usr/bin/vqdemo-server \
        "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml"
    for s in 16 22 24 32 48 64 128 256; do echo "usr/share/icons/hicolor/${s}x${s}/apps/$id.png"; done
)
expected=$(sort <<<"$expected")

# 1. install
DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >/dev/null
actual=$(cd "$tmp/root" && find . -type f -o -type l | sed 's|^\./||' | sort)
[ "$actual" = "$expected" ] || fail "installed files differ:$(diff <(echo "$expected") <(echo "$actual") || true)"
for f in usr/bin/velonquist usr/bin/vqdemo-server; do
    [ -x "$tmp/root/$f" ] || fail "$f is not executable"
done
for s in 16 256; do
    file -b "$tmp/root/usr/share/icons/hicolor/${s}x${s}/apps/$id.png" | grep -q "PNG image data, $s x $s" ||
        fail "the ${s}px icon is not a ${s}x${s} PNG"
done

# 2. validation
desktop-file-validate "$tmp/root/usr/share/applications/$id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$tmp/root/usr/share/metainfo/$id.metainfo.xml" >/dev/null || fail "AppStream data"
grep -q '^Name\[zh_CN\]=Velonquist 智能决策系统$' "$tmp/root/usr/share/applications/$id.desktop" || fail "Chinese name"
grep -q '^Categories=.*Finance' "$tmp/root/usr/share/applications/$id.desktop" || fail "category"

# 3. the package
(cd "$tmp" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1) ||
    { cat "$tmp/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$tmp"/pkg/velonquist_*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = velonquist ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libqt6widgets6 libqt6network6 libqt6gui6 libqt6core6 libqt6keychain1 liblzo2-2 zlib1g qt6-qpa-plugins fonts-wqy-microhei \
         libqt6webenginewidgets6 libqt6webenginecore6-bin; do
    grep -q "\b$d\b" <<<"$depends" || fail "Depends lacks $d: $depends"
done
packed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
[ "$packed" = "$expected" ] || fail "packed files differ:$(diff <(echo "$expected") <(echo "$packed") || true)"

# 4. the unpacked client runs
dpkg-deb -x "$deb" "$tmp/unpacked"
mkdir -p "$tmp/settings/KRM"
printf '[General]\nAgreementAccepted=1\nNewWorkDir=%s\n' "$tmp/work" >"$tmp/settings/KRM/Velonquist_QV.ini"
QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS= timeout 120 \
    "$tmp/unpacked/usr/bin/velonquist" --settings "$tmp/settings" --offline --screenshot "$tmp/shot.png" --after 500 \
    >"$tmp/client.log" 2>&1 || { cat "$tmp/client.log" >&2; fail "the installed client did not run"; }
file -b "$tmp/shot.png" | grep -q "PNG image data" || fail "no screenshot"
echo "package $(basename "$deb"): $(wc -l <<<"$expected") files, Depends: $depends"
