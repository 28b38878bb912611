# shellcheck shell=bash
# shellcheck disable=SC2154  # here, missing and work are run-vm.sh's
# The host's side of the realstack boot, sourced by run-vm.sh. In that boot
# the VM mounts the host's root file system read-only and runs the host's
# own Wine and Chromium in it, so the pieces must be on the host:
#
#   FSPROG_WINDOWS_EXE   fsprog.exe of the mingw build (default
#                        build-mingw/fsprog.exe in the source tree)
#   FSPROG_WEB_PAGE_DIR  the folder of the page (default build-web/page)
#   FSPROG_CHROMIUM      the browser (default /usr/bin/chromium)
#
# and Wine, Node.js and the browser tests' driver (tests/web/node_modules).
# Every path is used in the VM as it is here: the host's files keep their
# paths there.

source_dir=$(cd "$here/../.." && pwd)
windows_exe=${FSPROG_WINDOWS_EXE:-$source_dir/build-mingw/fsprog.exe}
page_dir=${FSPROG_WEB_PAGE_DIR:-$source_dir/build-web/page}
chromium=${FSPROG_CHROMIUM:-/usr/bin/chromium}

# realstack_check WORK: adds what is missing to run-vm.sh's list `missing`.
realstack_check() {
  local tool path
  # The VM has /run, /dev, /proc and /sys of its own: what lies there on the
  # host cannot be seen in it. (Below /tmp, the paths it needs are bound in.)
  for path in "$1" "$source_dir" "$windows_exe" "$page_dir"; do
    case "$path" in
      /run/* | /dev/* | /proc/* | /sys/*)
        missing+=("$path in a folder that the VM can see (not below /run, /dev, /proc or /sys)")
        ;;
    esac
  done
  for tool in wine wineboot wineserver; do
    command -v "$tool" >/dev/null || missing+=("$tool (apt-get install --install-recommends wine)")
  done
  [ -x "$chromium" ] || missing+=("$chromium (apt-get install chromium)")
  command -v node >/dev/null || missing+=("Node.js: apt-get install nodejs npm")
  [ -d "$source_dir/tests/web/node_modules/puppeteer-core" ] ||
    missing+=("the browser tests' driver: (cd tests/web && npm ci)")
  [ -f "$windows_exe" ] ||
    missing+=("$windows_exe: cmake --preset mingw && cmake --build --preset mingw --target fsprog")
  [ -f "$page_dir/index.html" ] ||
    missing+=("$page_dir/index.html: cmake --preset web && cmake --build --preset web --target fsprog_page")
}

# realstack_prepare WORK: the Wine prefix WORK/wineprefix, made once with
# wineboot and kept while the Wine version stays the same. In the VM a new
# prefix would take about 48 s of wineboot; here it takes about 10 s.
#
# winebus, Wine's HID bus driver, uses either SDL or the hidraw nodes (through
# libudev), and SDL whenever libSDL2 is installed, which Wine recommends. SDL
# shows game controllers only, so with it Wine never sees the foot switch:
# the prefix has SDL turned off in the registry. That is checked in the
# registry file itself, since a Wine process that read it would cost seconds.
realstack_prepare() {
  local work=$1 version
  wine_prefix=$work/wineprefix
  version=$(wine --version 2>/dev/null)
  if [ "$(cat "$wine_prefix/.fsprog-ready" 2>/dev/null)" != "$version" ]; then
    echo "Making the Wine prefix $wine_prefix ($version)"
    rm -rf "$wine_prefix"
    # No dialog offering to install .NET or HTML support.
    (
      export WINEPREFIX=$wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
      wineboot -i &&
        wine reg add 'HKLM\System\CurrentControlSet\Services\winebus' \
          /v 'Enable SDL' /t REG_DWORD /d 0 /f &&
        wineserver -w
    ) >"$work/wineprefix.log" 2>&1 || {
      echo "Making the Wine prefix failed:"
      cat "$work/wineprefix.log"
      exit 1
    }
    echo "$version" >"$wine_prefix/.fsprog-ready"
  fi
  if ! awk '/^\[/ { inside = ($1 == "[System\\\\CurrentControlSet\\\\Services\\\\winebus]") }
            inside && $0 == "\"Enable SDL\"=dword:00000000" { found = 1 }
            END { exit !found }' "$wine_prefix/system.reg"; then
    echo "The Wine prefix $wine_prefix does not have winebus's SDL backend turned off"
    exit 1
  fi
}

# realstack_files DIR: what the VM needs to find the host's pieces, in DIR of
# the initramfs: realstack.env (shell assignments) and the WebHID policy.
realstack_files() {
  local dir=$1
  {
    echo "source_dir='$source_dir'"
    echo "windows_exe='$windows_exe'"
    echo "page_dir='$page_dir'"
    echo "chromium='$chromium'"
    echo "wine_prefix='$wine_prefix'"
  } >"$dir/realstack.env"
  cp "$here/webhid-policy.json" "$dir/webhid-policy.json"
}
