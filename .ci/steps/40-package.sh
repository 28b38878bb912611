#!/usr/bin/env bash
# The packages users install, used the way users use them.
# The page: built first with the `web` preset (build-web/page/index.html);
# both packages carry it, handed over through FSPROG_PAGE.
# Linux: builds the Debian package with CPack (build-pkg/), checks its
# hardening and runs lintian on it, validates its desktop entry, installs it
# with dpkg, finds the README's files, runs the installed fsprog from PATH,
# launches the desktop entry as a desktop does, renders the man page and
# removes the package again. Then `cmake --install` of the same build into a
# prefix of its own, with and without the page.
# Windows: builds the zip from a mingw-w64 cross build (build-pkg-win/),
# checks the PE hardening flags of the zipped fsprog.exe and runs it under Wine.
# It installs and removes the package fsprog, so it needs root (or sudo), and
# it refuses to run where a package fsprog is installed already.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
export DEBIAN_FRONTEND=noninteractive MANPAGER=cat PAGER=cat

sudo=
[ "$(id -u)" -ne 0 ] && sudo=sudo

failures=0
fail() {
  echo "FAIL $*" >&2
  failures=$((failures + 1))
}
# check WHAT EXPECTED ACTUAL
check() {
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3" >&2
    failures=$((failures + 1))
  fi
}
# run ARGS...: runs a command, keeps its exact stdout (trailing line feeds
# included) in $out, its stderr in $err and its exit code in $rc.
run() {
  set +e
  "$@" >"$work/stdout" 2>"$work/stderr"
  rc=$?
  set -e
  out=$(cat "$work/stdout"; echo .)
  out=${out%.}
  err=$(cat "$work/stderr")
}

installed_by_us=
work=$(mktemp -d)
cleanup() {
  if [ -n "$installed_by_us" ]; then
    echo "Removing the package fsprog after a failure" >&2
    $sudo dpkg --purge fsprog >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

is_installed() { dpkg-query -W -f='${Status}' fsprog 2>/dev/null | grep -q ' installed$'; }

# readme_paths HEADING: the files that the README's table under HEADING names
# (`/...` in the first column), sorted.
readme_paths() {
  awk -v heading="$1" '
    /^#+ / { title = $0; sub(/^#+ /, "", title); inside = (title == heading); next }
    inside && /^\| `\// { path = $2; gsub(/`/, "", path); print path }
  ' "$source_dir/README.md" | sort
}

# entry_value FILE KEY: the value of KEY in the [Desktop Entry] group of FILE.
entry_value() {
  awk -v key="$2" '/^\[/ { inside = ($0 == "[Desktop Entry]"); next }
                   inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"
}

# launch_entry FILE: launches the desktop entry FILE through GLib, as a desktop
# does, with a sensible-browser that records its arguments in $work/browser-args
# (one per line) instead of starting a browser. The launch does not wait for
# the command: wait until it has written its arguments.
launch_entry() {
  mkdir -p "$work/stub"
  cat >"$work/stub/sensible-browser" <<EOF
#!/bin/sh
printf '%s\\n' "\$@" >"$work/browser-args.tmp" && mv "$work/browser-args.tmp" "$work/browser-args"
EOF
  chmod 755 "$work/stub/sensible-browser"
  rm -f "$work/browser-args"
  run env PATH="$work/stub:$PATH" gio launch "$1"
  [ "$rc" -eq 0 ] || { fail "gio launch $1 exited with $rc: $err"; return; }
  local tries=0
  while [ ! -f "$work/browser-args" ] && [ $tries -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  [ -f "$work/browser-args" ] || fail "launching $1 did not run sensible-browser"
}

# ------------------------------------------------------------------------------
echo "--- The page"
scripts/ensure-packages.sh cmake make python3 emscripten
cmake --preset web >/dev/null
cmake --build --preset web -j 2 --target fsprog_page
page=$source_dir/build-web/page/index.html
[ -s "$page" ] || { echo "The web build made no page $page" >&2; exit 1; }

# ------------------------------------------------------------------------------
echo "--- Debian package"
scripts/ensure-packages.sh cmake make g++ dpkg-dev file man-db groff-base lintian binutils \
  desktop-file-utils libglib2.0-bin
if is_installed; then
  echo "A package fsprog is installed on this machine; this step installs and removes" >&2
  echo "its own. Remove it first: dpkg -r fsprog" >&2
  exit 1
fi

# FSPROG_HARDEN is on by default; named here so that a build tree kept from an
# earlier configuration cannot turn it off.
cmake -S . -B build-pkg -DCMAKE_BUILD_TYPE=Release -DFSPROG_BUILD_TESTS=OFF -DFSPROG_WERROR=ON \
  -DFSPROG_HARDEN=ON -DFSPROG_PAGE="$page" >/dev/null
cmake --build build-pkg -j 2
rm -f build-pkg/fsprog_*.deb
(cd build-pkg && cpack -G DEB)
debs=(build-pkg/fsprog_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "Expected one fsprog_*.deb, found: ${debs[*]}" >&2
  exit 1
fi
deb=${debs[0]}

# Hardening (cmake/hardening.cmake): the flags of dpkg-buildflags, seen in the
# shipped binary. lintian checks the same from its side, below.
elf=$work/fsprog.elf
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/fsprog >"$elf"
readelf -h "$elf" | grep -Eq '^ *Type: *DYN' || fail "hardening: /usr/bin/fsprog is not a PIE"
readelf -lW "$elf" | grep -q GNU_RELRO || fail "hardening: /usr/bin/fsprog has no RELRO segment"
readelf -dW "$elf" | grep -Eq '\(FLAGS(_1)?\).* NOW' || fail "hardening: /usr/bin/fsprog is not linked with -z now"
imports=$(readelf --dyn-syms -W "$elf" | awk '$7 == "UND" {print $8}')
grep -q '^__stack_chk_fail' <<<"$imports" || fail "hardening: /usr/bin/fsprog has no stack protector"
grep -Eq '^__[a-z_]+_chk(@|$)' <<<"$imports" || fail "hardening: /usr/bin/fsprog calls no fortified function"

# lintian, every tag down to the informational ones. A tag may only pass
# through an override in packaging/linux/lintian-overrides, and each override
# there must be explained by a comment line right above it.
overrides=packaging/linux/lintian-overrides
if [ -f "$overrides" ]; then
  unexplained=$(awk '/^[[:space:]]*#/ {explained = 1; next}
                     /^[[:space:]]*$/ {explained = 0; next}
                     !explained {print FILENAME ":" FNR ": " $0} {explained = 0}' "$overrides")
  [ -z "$unexplained" ] || fail "lintian overrides without a reason in the comment above them:
$unexplained"
fi
# The overridden tags (O:) are shown with their reasons (N:) for the log; E:,
# W: and I: are tags that no override covers. lintian warns on stderr that it
# runs as root.
lintian_tags=$(lintian -I --show-overrides --fail-on none "$deb" 2>/dev/null) ||
  fail "lintian itself failed on $deb"
[ -z "$lintian_tags" ] || printf '%s\n' "$lintian_tags" | sed 's/^/  lintian: /'
grep -q '^[EWI]: ' <<<"$lintian_tags" && fail "lintian -I: a tag that no override explains"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-pkg/CMakeCache.txt)
IFS=. read -r major minor _ <<<"$version"
arch=$(dpkg --print-architecture)
check "package file name" "build-pkg/fsprog_${version}_${arch}.deb" "$deb"
check Package fsprog "$(dpkg-deb -f "$deb" Package)"
check Version "$version" "$(dpkg-deb -f "$deb" Version)"
check Architecture "$arch" "$(dpkg-deb -f "$deb" Architecture)"
check Section utils "$(dpkg-deb -f "$deb" Section)"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
name_and_address='^[^<>]+ <[^<>@]+@[^<>]+>$'
[[ $maintainer =~ $name_and_address ]] || fail "Maintainer is not 'name <address>': $maintainer"
description=$(dpkg-deb -f "$deb" Description)
[ "$(head -n 1 <<<"$description")" != "" ] || fail "no short description"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "no long description: $description"
# Runtime dependencies: the C and C++ runtime only, as dpkg-shlibdeps found them.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort)
grep -qx libc6 <<<"$depends" || fail "Depends lacks libc6: $depends"
for package in $depends; do
  case $package in
    libc6 | libgcc-s1 | libstdc++6) ;;
    *) fail "Depends names $package besides the C and C++ runtime" ;;
  esac
done
# The maintainer scripts, executable: postinst reloads the udev rules, postrm
# makes udev forget the removed rule.
check "control files" "-rw-r--r-- ./control
-rw-r--r-- ./md5sums
-rwxr-xr-x ./postinst
-rwxr-xr-x ./postrm" "$(dpkg-deb --ctrl-tarfile "$deb" | tar -tv | awk '{print $1, $6}' | sort -k2)"
contents=(./usr/bin/fsprog ./usr/lib/udev/rules.d/70-fsprog.rules ./usr/share/doc/fsprog/README.md
          ./usr/share/doc/fsprog/changelog.gz ./usr/share/doc/fsprog/copyright
          ./usr/share/doc/fsprog/examples/TolvarCode.txt ./usr/share/man/man1/fsprog.1.gz
          ./usr/share/fsprog/fsprog.html ./usr/share/applications/fsprog.desktop
          ./usr/share/icons/hicolor/scalable/apps/fsprog.svg)
[ -f packaging/linux/lintian-overrides ] && contents+=(./usr/share/lintian/overrides/fsprog)
check "package contents" "$(printf '%s\n' "${contents[@]}" | sort)" \
  "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"

# The page, as the web build made it, and its desktop entry, valid without a
# single message.
mkdir "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
cmp -s "$work/deb/usr/share/fsprog/fsprog.html" "$page" || fail "the .deb's fsprog.html differs from $page"
run desktop-file-validate "$work/deb/usr/share/applications/fsprog.desktop"
check "desktop-file-validate exit" 0 "$rc"
check "desktop-file-validate messages" "" "$out$err"

# Slim images exclude /usr/share/doc and /usr/share/man from every package
# (dpkg path-exclude); this package's documents are part of what is tested.
$sudo dpkg -i --path-include='/usr/share/doc/fsprog/*' --path-include='/usr/share/man/man1/fsprog*' "$deb"
installed_by_us=1
is_installed || fail "dpkg -i did not leave fsprog installed"
hash -r
check "fsprog on PATH" /usr/bin/fsprog "$(command -v fsprog)"
check "udev rule" "$(cat packaging/linux/70-fsprog.rules)" "$(cat /usr/lib/udev/rules.d/70-fsprog.rules)"
# Every file of the README's table, where the table says.
readme_deb=$(readme_paths "Debian and Ubuntu: the .deb package")
[ "$(wc -l <<<"$readme_deb")" -ge 3 ] || fail "the README's .deb table names no files: $readme_deb"
for path in $readme_deb; do
  [ -f "$path" ] || fail "$path of the README's .deb table is not installed"
done
cmp -s /usr/share/fsprog/fsprog.html "$page" || fail "the installed fsprog.html differs from $page"

# The menu entry, launched as a desktop launches it, opens the installed page
# in the browser, and shows the installed icon.
entry=/usr/share/applications/fsprog.desktop
launch_entry "$entry"
check "the desktop entry's browser arguments" /usr/share/fsprog/fsprog.html "$(cat "$work/browser-args" 2>/dev/null)"
icon=$(entry_value "$entry" Icon)
[ -f "/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
  fail "the desktop entry's icon \"$icon\" is not /usr/share/icons/hicolor/scalable/apps/$icon.svg"

cd "$work"
# The usage screen: the version text follows the package version (3.0.0 -> 3.00).
run fsprog /h
check "fsprog /h exit" 64 "$rc"
check "fsprog /h usage" "Usage : fsprog [FileName] [/t]
        FileName : Key code definition file (Default TolvarCode.txt)
        /t       : Only the analysis result of the definition file is displayed.
 Ver. $(printf '%d.%02d' "$major" "$minor")

." "$(head -n 5 "$work/stdout"; echo .)"
# The device listing depends on the machine: a foot switch, none, or no hidraw.
listing=$(tail -n +6 "$work/stdout")
if ! [[ $listing == "Korvane not found !" || $listing == "Can not find Device" ]] &&
   grep -qvx 'Korvane PID=.* is Connected' <<<"$listing"; then
  fail "fsprog /h device listing: $listing"
fi

# The bundled example, analysed: the same text as the golden case of the build.
run fsprog /usr/share/doc/fsprog/examples/TolvarCode.txt /t
check "analysis exit" 0 "$rc"
check "analysis of the installed example" "$(cat "$source_dir/tests/cases/example.expected"; echo .)" "$out."

# The man page's example of a load without a foot switch, as it is written there.
pedal=$work/pedal
mkdir -p "$pedal"/sys/class/hidraw/hidraw0/device "$pedal"/dev
echo HID_ID=0003:00002C7E:00003102 >"$pedal"/sys/class/hidraw/hidraw0/device/uevent
: >"$pedal"/dev/hidraw0
run env FSPROG_SYSROOT="$pedal" fsprog /h
check "listing of a made-up foot switch" "Korvane PID=3102 is Connected" "$(tail -n 1 "$work/stdout")"
run env FSPROG_SYSROOT="$pedal" fsprog /usr/share/doc/fsprog/examples/TolvarCode.txt
check "load into a made-up foot switch" "
LOAD END
" "$out"
check "load exit" 0 "$rc"
check "first frames of the load" " 00 80 00 00 00 00 00 00
 00 11 e1 00 00 00 00 00
 00 8e 00 00 00 00 00 00" "$(od -An -tx1 -w8 "$pedal"/dev/hidraw0 | head -n 3)"
cd "$source_dir"
# Every frame of that load, and a composite device, by the load cases of the
# build tree, now with the installed binary.
for case in example composite; do
  bash tests/e2e/load_cases.sh /usr/bin/fsprog "$source_dir" "$case" || fail "load case $case"
done

# The man page: found by man, rendered without a single warning.
check "man -w" /usr/share/man/man1/fsprog.1.gz "$(man -w fsprog)"
run man --warnings -l /usr/share/man/man1/fsprog.1.gz
check "man --warnings exit" 0 "$rc"
check "man --warnings messages" "" "$err"
grep -q '^SYNOPSIS' <<<"$out" || fail "the rendered man page has no SYNOPSIS"
run sh -c 'zcat /usr/share/man/man1/fsprog.1.gz | groff -ww -z -man'
check "groff -ww messages" "" "$err"
check "groff -ww exit" 0 "$rc"
cmp -s <(zcat /usr/share/man/man1/fsprog.1.gz) docs/fsprog.1 || fail "installed man page differs from docs/fsprog.1"

# Removal leaves nothing behind.
$sudo dpkg -r fsprog
is_installed && fail "dpkg -r left fsprog installed"
$sudo dpkg --purge fsprog >/dev/null
installed_by_us=
for path in /usr/bin/fsprog /usr/lib/udev/rules.d/70-fsprog.rules /usr/share/man/man1/fsprog.1.gz \
            /usr/share/doc/fsprog /usr/share/fsprog $readme_deb; do
  [ ! -e "$path" ] || fail "$path is still there after dpkg -r"
done
hash -r
command -v fsprog >/dev/null && fail "fsprog is still on PATH after dpkg -r: $(command -v fsprog)"

# ------------------------------------------------------------------------------
echo "--- cmake --install"
# The same build, installed as the README's "From source" section shows, into
# a prefix that only --prefix names, after the configure: the desktop entry
# names the page there. The prefix holds a blank and characters that Exec
# must quote or escape.
page_files=(share/fsprog/fsprog.html share/applications/fsprog.desktop share/icons/hicolor/scalable/apps/fsprog.svg)
readme_source=$(readme_paths "From source with cmake --install")
[ "$(wc -l <<<"$readme_source")" -ge 3 ] || fail "the README's cmake --install table names no files: $readme_source"
# below_prefix PREFIX [LEFT_OUT...]: the README's table, moved from /usr/local
# to PREFIX, without the files LEFT_OUT (relative to the prefix).
below_prefix() {
  local prefix=$1 path
  shift
  while IFS= read -r path; do
    [[ " $* " == *" ${path#/usr/local/} "* ]] || printf '%s\n' "$prefix${path#/usr/local}"
  done <<<"$readme_source"
}

prefix="$work/cmake install \$HOME \"quoted\" 100%"
cmake --install build-pkg --prefix "$prefix" >/dev/null
check "cmake --install with the page: the README's files" "$(below_prefix "$prefix" | sort)" \
  "$(sort build-pkg/install_manifest.txt)"
cmp -s "$prefix/share/fsprog/fsprog.html" "$page" || fail "fsprog.html installed by cmake --install differs from $page"
entry=$prefix/share/applications/fsprog.desktop
run desktop-file-validate "$entry"
check "desktop-file-validate of the entry below $prefix" "0 " "$rc $out$err"
launch_entry "$entry"
check "the browser arguments of the entry below $prefix" "$prefix/share/fsprog/fsprog.html" \
  "$(cat "$work/browser-args" 2>/dev/null)"

# Without the page: the configure says so, the installation leaves out the
# page and its entry, and CPack refuses the package.
run cmake -S . -B build-pkg -DFSPROG_PAGE=
check "configure without the page: exit" 0 "$rc"
grep -q '^-- No page: FSPROG_PAGE is empty' <<<"$out" || fail "the configure without the page does not say so: $out"
prefix=$work/no-page
cmake --install build-pkg --prefix "$prefix" >/dev/null
check "cmake --install without the page: the README's files" "$(below_prefix "$prefix" "${page_files[@]}" | sort)" \
  "$(sort build-pkg/install_manifest.txt)"
run sh -c 'cd build-pkg && cpack -G DEB'
[ "$rc" -ne 0 ] || fail "cpack built a Debian package without the page"
grep -q 'The DEB package needs the page' <<<"$(tr -s ' \n' ' ' <<<"$out$err")" || fail "cpack without the page does not say why: $out$err"

# A page that is not what the web build makes stops the configure.
for case in "$source_dir/web/page/index.html|is no assembled page of fsprog $version" \
            "$work/missing.html|FSPROG_PAGE names no file"; do
  run cmake -S . -B build-pkg -DFSPROG_PAGE="${case%%|*}"
  [ "$rc" -ne 0 ] || fail "the configure accepted FSPROG_PAGE=${case%%|*}"
  grep -qF "${case#*|}" <<<"$(tr -s ' \n' ' ' <<<"$err")" || fail "the configure with FSPROG_PAGE=${case%%|*} does not say \"${case#*|}\": $err"
done
cmake -S . -B build-pkg -DFSPROG_PAGE="$page" >/dev/null

# ------------------------------------------------------------------------------
echo "--- Windows zip"
scripts/ensure-packages.sh cmake make g++-mingw-w64-x86-64
scripts/ensure-packages.sh --with-recommends wine
cmake -S . -B build-pkg-win -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/x86_64-w64-mingw32-posix.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DFSPROG_BUILD_TESTS=OFF -DFSPROG_WERROR=ON -DFSPROG_HARDEN=ON \
      -DFSPROG_PAGE="$page" >/dev/null
cmake --build build-pkg-win -j 2
rm -f build-pkg-win/fsprog-*.zip
(cd build-pkg-win && cpack -G ZIP)
zip=build-pkg-win/fsprog-$version-win64.zip
[ -f "$zip" ] || { echo "$zip was not built" >&2; exit 1; }
folder=fsprog-$version-win64
check "zip contents" "$folder/INSTALL-Windows.txt
$folder/README.md
$folder/TolvarCode.txt
$folder/fsprog.exe
$folder/fsprog.html" "$(cmake -E tar tf "$zip" | LC_ALL=C sort)"

mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$source_dir/$zip")
[ -x "$work/zip/$folder/fsprog.exe" ] || fail "fsprog.exe in the zip is not executable"
cmp -s "$work/zip/$folder/README.md" README.md || fail "README.md in the zip differs"
cmp -s "$work/zip/$folder/TolvarCode.txt" examples/TolvarCode.txt || fail "TolvarCode.txt in the zip differs"
cmp -s "$work/zip/$folder/INSTALL-Windows.txt" packaging/windows/INSTALL-Windows.txt ||
  fail "INSTALL-Windows.txt in the zip differs"
cmp -s "$work/zip/$folder/fsprog.html" "$page" || fail "fsprog.html in the zip differs from $page"

# Hardening (cmake/hardening.cmake): ASLR with 64-bit entropy and NX, and the
# relocations without which the image could not be moved.
pe_header=$(x86_64-w64-mingw32-objdump -p "$work/zip/$folder/fsprog.exe")
for flag in DYNAMIC_BASE HIGH_ENTROPY_VA NX_COMPAT; do
  grep -Eq "^[[:space:]]+$flag\$" <<<"$pe_header" || fail "hardening: fsprog.exe lacks $flag"
done
grep -Eq '^Entry 5 [0-9a-f]+ 0*[1-9a-f][0-9a-f]* Base Relocation Directory' <<<"$pe_header" ||
  fail "hardening: fsprog.exe has no relocations"

# In the unzipped folder the example is fsprog.exe's default file, as
# INSTALL-Windows.txt tells the user. The console ends its lines with "\r\n".
cd "$work/zip/$folder"
run env WINEDEBUG=-all WINEPREFIX="$source_dir/build-pkg-win/wineprefix" wine fsprog.exe /t
cd "$source_dir"
check "zipped fsprog.exe /t exit" 0 "$rc"
check "zipped fsprog.exe /t output" "$(cat tests/cases/example.expected; echo .)" "${out//$'\r'/}."
[ "$rc" -eq 0 ] || echo "Wine said: $err" >&2

if [ $failures -ne 0 ]; then
  echo "$failures package checks failed" >&2
  exit 1
fi
echo "Package checks passed: $deb, $zip"
