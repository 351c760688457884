#!/usr/bin/env bash
# The installed tree of this build, its desktop integration, the Debian package and the update
# archive, each made the way a user or a publisher makes them.
# Usage: installed_tree_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
umask 022
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect_eq() { # actual expected what
  [ "$1" == "$2" ] || fail "$3"$'\n'"  expected: $2"$'\n'"  actual:   $1"
}

app=lib/quellon-office-desktop
# The launcher: what the command and the desktop start. The shell is started by it.
exe=$app/quellon-office-desktop
# Everything but directories: type, mode, path below the prefix.
tree_of() { (cd "$1" && find . -not -type d -printf '%y %m %P\n' | LC_ALL=C sort -k3); }
expected_tree=$(LC_ALL=C sort -k3 <<EOF
l 777 bin/quellon-office-desktop
f 755 bin/quellon-release
f 755 $app/quellon-office-desktop
f 755 $app/quellon-office-desktop-shell
f 755 $app/quellon-update-helper
f 644 share/applications/com.quellon.officedesktop.desktop
f 644 share/dbus-1/services/com.quellon.officedesktop.service
f 644 share/doc/quellon-office-desktop/changelog.gz
f 644 share/doc/quellon-office-desktop/copyright
f 644 share/icons/hicolor/128x128/apps/com.quellon.officedesktop.png
f 644 share/icons/hicolor/256x256/apps/com.quellon.officedesktop.png
f 644 share/icons/hicolor/32x32/apps/com.quellon.officedesktop.png
f 644 share/icons/hicolor/48x48/apps/com.quellon.officedesktop.png
f 644 share/icons/hicolor/scalable/apps/com.quellon.officedesktop.svg
f 644 share/man/man1/quellon-office-desktop.1.gz
f 644 share/man/man1/quellon-release.1.gz
f 644 share/metainfo/com.quellon.officedesktop.metainfo.xml
f 644 share/polkit-1/actions/com.quellon.officedesktop.update.policy
EOF
)
png_size() { python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"; }
validate() { # desktop-file-validate must have nothing to say
  local said
  said=$(desktop-file-validate "$1" 2>&1) || fail "desktop-file-validate failed: $said"
  expect_eq "$said" "" "desktop-file-validate output for $1"
}

# --- cmake --install into a fresh prefix ---
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
expect_eq "$(tree_of "$prefix")" "$expected_tree" "installed tree"
expect_eq "$(readlink -f "$prefix/bin/quellon-office-desktop")" "$prefix/$exe" \
  "bin/quellon-office-desktop resolves to the launcher in the application directory"
# The launcher needs only the C and C++ run time, so a later launch loads nothing of the shell's.
needed=$(readelf -d "$prefix/$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | LC_ALL=C sort | tr '\n' ' ')
for library in $needed; do
  case $library in
    libc.so.* | libstdc++.so.* | libm.so.* | libgcc_s.so.*) ;;
    *) fail "the launcher needs $library (all it needs: $needed)" ;;
  esac
done
# Through the command on PATH, the launcher starts the shell beside it, which answers.
expect_eq "$("$prefix/bin/quellon-office-desktop" --version)" \
  "Quellon Office $(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")" \
  "--version through the installed command"

entry=$prefix/share/applications/com.quellon.officedesktop.desktop
validate "$entry"
for line in "Name=Quellon Office" "Icon=com.quellon.officedesktop" "Exec=$prefix/$exe %U" \
  "StartupWMClass=com.quellon.officedesktop" "DBusActivatable=true" \
  "MimeType=x-scheme-handler/quellon;" "Categories=Office;"; do
  grep -qxF "$line" "$entry" || fail "desktop entry lacks the line: $line"
done
service=$prefix/share/dbus-1/services/com.quellon.officedesktop.service
expect_eq "$(cat "$service")" $'[D-BUS Service]\nName=com.quellon.officedesktop\nExec='"$prefix/$exe" \
  "D-Bus service file"
for size in 32 48 128 256; do
  expect_eq "$(png_size "$prefix/share/icons/hicolor/${size}x${size}/apps/com.quellon.officedesktop.png")" \
    "${size}x${size}" "icon size ${size}"
done
svg=$prefix/share/icons/hicolor/scalable/apps/com.quellon.officedesktop.svg
python3 -c 'import sys, xml.etree.ElementTree as ET; sys.exit(ET.parse(sys.argv[1]).getroot().tag != "{http://www.w3.org/2000/svg}svg")' "$svg" ||
  fail "the scalable icon is not an SVG document"

# --- AppStream: valid, launches this desktop entry, and its newest release is this version ---
metainfo=$prefix/share/metainfo/com.quellon.officedesktop.metainfo.xml
said=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "appstreamcli validate: $said"
grep -qF '<launchable type="desktop-id">com.quellon.officedesktop.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch the installed desktop entry"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
expect_eq "$(grep -oPm1 '<release version="\K[^"]+' "$metainfo")" "$version" "newest release in the metainfo"
expect_eq "$(zcat "$prefix/share/doc/quellon-office-desktop/changelog.gz" | head -1 | grep -oP '\(\K[^)]+')" \
  "$version" "newest entry of the changelog"
for page in quellon-office-desktop quellon-release; do
  said=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  expect_eq "$said" "" "man warnings for $page"
done

# The polkit action: pkexec runs the installed helper under it, with our own message.
policy=$prefix/share/polkit-1/actions/com.quellon.officedesktop.update.policy
xmllint --noout "$policy" || fail "the polkit action is not well-formed XML"
for text in '<action id="com.quellon.officedesktop.update">' \
  "<annotate key=\"org.freedesktop.policykit.exec.path\">$prefix/$app/quellon-update-helper</annotate>" \
  '<message>Quellon Office wants to install an update.' '<message xml:lang="fa">'; do
  grep -qF "$text" "$policy" || fail "polkit action lacks: $text"
done

# --- a prefix with a space: the path is one quoted Exec argument ---
spaced="$scratch/my apps"
cmake --install "$build" --prefix "$spaced" >/dev/null
validate "$spaced/share/applications/com.quellon.officedesktop.desktop"
grep -qxF "Exec=\"$spaced/$exe\" %U" "$spaced/share/applications/com.quellon.officedesktop.desktop" ||
  fail "Exec line for a prefix with a space is not quoted"

# --- a prefix no Exec line can carry is refused ---
if said=$(cmake --install "$build" --prefix "$scratch/a\$b" 2>&1); then
  fail "install into a prefix with \$ succeeded"
fi
grep -q "cannot carry" <<<"$said" || fail "refusal does not say why: $said"

# --- the Debian package ---
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/deb" >/dev/null
deb=$(ls "$scratch"/deb/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for package in libgtk-3-0 libwebkit2gtk-4.1-0 xdg-utils pkexec libglib2.0-bin; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
expect_eq "$recommends" "myspell-fa, hunspell-en-us" "the spelling dictionaries are recommended"
deb_tree=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {
  sub(/^\.\/usr\//, "", $6); printf "%s %s\n", substr($1, 1, 1), $6 }' | LC_ALL=C sort -k2)
expect_eq "$deb_tree" "$(tree_of "$prefix" | awk '{ t = $1 == "f" ? "-" : $1; print t, $3 }')" \
  "files of the Debian package"
expect_eq "$(dpkg-deb -c "$deb" | awk '{print $2}' | sort -u)" "root/root" "package file owners"
mkdir "$scratch/deb-root"
dpkg-deb -x "$deb" "$scratch/deb-root"
validate "$scratch/deb-root/usr/share/applications/com.quellon.officedesktop.desktop"
grep -qxF "Exec=/usr/$exe %U" "$scratch/deb-root/usr/share/applications/com.quellon.officedesktop.desktop" ||
  fail "the packaged desktop entry does not start /usr/$exe"
grep -qxF "Exec=/usr/$exe" "$scratch/deb-root/usr/share/dbus-1/services/com.quellon.officedesktop.service" ||
  fail "the packaged D-Bus service does not start /usr/$exe"
# The package's executables record the installer kind "deb"; those of the build (and so of the
# installed tree and the update archive) keep the build's own.
kind_of() { objcopy -O binary --only-section=.quellon_installer_kind "$1" /dev/stdout | tr -d '\0'; }
build_kind=$(sed -n 's/^QUELLON_BUNDLE_TYPE:STRING=//p' "$build/CMakeCache.txt")
for file in quellon-office-desktop-shell quellon-update-helper; do
  expect_eq "$(kind_of "$scratch/deb-root/usr/$app/$file")" deb "installer kind of the packaged $file"
  expect_eq "$(kind_of "$prefix/$app/$file")" "$build_kind" "installer kind of the installed $file"
done
# lintian: neither errors nor warnings.
said=$(lintian --tag-display-limit 0 --fail-on error,warning "$deb" 2>&1) || fail "lintian:"$'\n'"$said"

# --- the update archive: one top folder that is the application directory, nothing else ---
archive=$scratch/update.tar.gz
cmake -DBUILD_DIR="$build" -DAPP_DESTINATION=$app -DOUTPUT="$archive" \
  -P "$source/packaging/update_archive.cmake" >/dev/null
expect_eq "$(tar -tvzf "$archive" | awk '{print substr($1, 1, 1), $1, $2, $6}')" \
  "d drwxr-xr-x 0/0 quellon-office-desktop/
- -rwxr-xr-x 0/0 quellon-office-desktop/quellon-office-desktop
- -rwxr-xr-x 0/0 quellon-office-desktop/quellon-office-desktop-shell
- -rwxr-xr-x 0/0 quellon-office-desktop/quellon-update-helper" "update archive entries"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed tree, desktop entry, D-Bus service, Debian package and update archive: all checks passed"
