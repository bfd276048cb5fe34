#!/usr/bin/env bash
# `cpack -G DEB` makes zarmek_<version>_<arch>.deb with the fields a Debian
# user expects, no maintainer scripts (so `apt remove` leaves nothing behind)
# and no lintian error or warning; unpacked with dpkg-deb -x into a
# temporary folder, its executable runs from there and shows its main window
# with the icon.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_setup debian_package
e2e_keep_install_manifests "$ZARMEK_BUILD_DIR"
: "${ZARMEK_VERSION:?}"
for tool in cpack dpkg-deb dpkg-shlibdeps file lintian; do
  command -v "$tool" > /dev/null || e2e_skip "$tool is not installed (tools/setup installs it)"
done

(cd "$E2E_WORK" && cpack -G DEB --config "$ZARMEK_BUILD_DIR/CPackConfig.cmake" -B "$E2E_WORK/out") \
  > "$E2E_WORK/cpack.log" 2>&1 || e2e_fail "cpack failed: $(cat "$E2E_WORK/cpack.log")"
package="$E2E_WORK/out/zarmek_${ZARMEK_VERSION}_$(dpkg --print-architecture).deb"
[ -f "$package" ] || e2e_fail "no $(basename "$package"); made: $(ls "$E2E_WORK/out")"
cp "$package" "$E2E_ARTIFACTS/"
dpkg-deb -f "$package" > "$E2E_ARTIFACTS/control.txt"
e2e_log "$(basename "$package"):"
cat "$E2E_ARTIFACTS/control.txt"

field() { dpkg-deb -f "$package" "$1"; }
[ "$(field Package)" = zarmek ] || e2e_fail "Package: $(field Package)"
[ "$(field Version)" = "$ZARMEK_VERSION" ] || e2e_fail "Version: $(field Version)"
[ "$(field Section)" = electronics ] || e2e_fail "Section: $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || e2e_fail "Maintainer: $(field Maintainer)"
[ -n "$(field Description | sed -n 2p)" ] || e2e_fail "no long description"
depends=", $(field Depends), "
# Computed from the shared libraries (Qt, QScintilla, the C++ library), plus the fonts.
for package_name in fonts-liberation fonts-dejavu-core libqt6widgets6 libqscintilla2-qt6- libstdc++6 libc6; do
  [[ $depends == *", $package_name"* ]] || e2e_fail "Depends lacks $package_name: $(field Depends)"
done
[[ ", $(field Recommends), " == *", qt6-translations-l10n"* ]] || e2e_fail "Recommends: $(field Recommends)"
dpkg-deb -c "$package" > "$E2E_ARTIFACTS/contents.txt"
grep -q ' ./usr/share/doc/zarmek/copyright$' "$E2E_ARTIFACTS/contents.txt" || e2e_fail "no licence in the package"

# Control members: only the control file and the checksums. (A module
# loaded by its path needs no ldconfig; a postrm would keep the package in
# the "rc" state after removal.)
members=$(dpkg-deb --ctrl-tarfile "$package" | tar -t | sed 's|^\./||' | grep . | sort | tr '\n' ' ')
[ "$members" = "control md5sums " ] || e2e_fail "control members: $members"

# Lintian's errors and warnings must stay at zero; its notes are only shown.
lintian_code=0
lintian --fail-on error,warning --info --display-info "$package" > "$E2E_ARTIFACTS/lintian.txt" \
  2> "$E2E_WORK/lintian.log" || lintian_code=$?
grep '^[EWI]: ' "$E2E_ARTIFACTS/lintian.txt" || true
case $lintian_code in
  0) e2e_log "lintian: no errors, no warnings" ;;
  2) e2e_fail "lintian: $(grep '^[EW]: ' "$E2E_ARTIFACTS/lintian.txt" | tr '\n' ' ')" ;;
  *) e2e_fail "lintian did not run (code $lintian_code): $(cat "$E2E_WORK/lintian.log")" ;;
esac

dpkg-deb -x "$package" "$E2E_WORK/unpacked"
e2e_check_installed_files "$E2E_WORK/unpacked/usr" "Exec=zarmek"
e2e_start_installed "$E2E_WORK/unpacked/usr"
e2e_expect_install_manifests_kept
e2e_log "passed"
