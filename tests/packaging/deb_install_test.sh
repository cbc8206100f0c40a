#!/usr/bin/env bash
# Packages the already built tree as a .deb, installs it into this machine as a
# dealer would, checks what it installed, and removes it again.
#   deb_install_test.sh BUILD_DIR VERSION [HARDENED]
# HARDENED is ON when the tree was built hardened and optimised (the default):
# the installed binaries must then pass hardening-check.
# Exit status 77 means skipped (the reason is printed).
set -euo pipefail

build_dir=$1
version=$2
hardened=${3:-ON}
package=zelvor-dealer
app_id=com.zelvor.dev
product_name="ZELVOR经销商端"

skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "installs a package into the machine, which needs root"
command -v dpkg >/dev/null 2>&1 || skip "dpkg is missing: not a Debian system"
# A dealer's or developer's own installation is never replaced or removed.
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q " installed$"; then
  skip "$package is already installed on this machine"
fi
for tool in cpack lintian hardening-check objdump apt-get desktop-file-validate appstreamcli dpkg-shlibdeps Xvfb xdotool xprop python3; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (scripts/setup-deps.sh test installs it)"
done

work=$(mktemp -d /tmp/zelvor-deb-test.XXXXXX)
# apt's download user reads the .deb from here.
chmod 755 "$work"
installed=0
client_pid=""
source "$(dirname "$0")/../../scripts/lib/private-display.sh"
cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null || true
  stop_private_display
  if [ "$installed" -eq 1 ]; then
    apt-get purge -y -qq -o DPkg::Lock::Timeout=300 "$package" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=300 "$@"; }

echo "== packaging $build_dir"
cpack --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$work/out/${package}_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { ls -l "$work/out"; fail "no $(basename "$deb")"; }
echo "size: $(stat -c %s "$deb") bytes"
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
# Computed by dpkg-shlibdeps from what the binaries link against.
for library in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 libsodium23 libzip4; do
  grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library"
done
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer field"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no Description field"
if dpkg-deb -c "$deb" | grep -Eiq '\.(pem|crt)$'; then fail "the package carries a certificate"; fi

echo "== lintian"
# Info tags shown too: the hardening hints are among them.
lintian --fail-on error --display-info --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian reports errors"; }
cat "$work/lintian.log"
if [ "$hardened" = ON ] && grep -q "hardening-" "$work/lintian.log"; then fail "lintian has hardening hints"; fi

echo "== installing"
apt_get install --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "apt-get install failed"; }
installed=1
mapfile -t files < <(dpkg -L "$package")
owned() { printf '%s\n' "${files[@]}" | grep -qx "$1"; }
for path in /usr/bin/zelvor-dealer /usr/bin/zelvor-release-check \
            "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml"; do
  owned "$path" || fail "the package does not install $path"
done

echo "== hardening of the installed binaries"
# As Debian's own packages: fortified functions, stack protector, PIE, full
# RELRO with immediate binding, stack-clash and control-flow protection.
# hardening-check reads control-flow protection from the IBT/SHSTK property
# note, which the linker keeps only when every input has it; Debian 12's C
# start files (Scrt1.o, crti.o, crtn.o) have none, so no binary linked here
# carries it (/usr/bin/ls neither). -fcf-protection shows instead as endbr64
# at the entry of the functions it compiled: thousands of them, against the
# two the start files bring without it. Stack-clash protection is "unknown"
# when no function has a frame large enough to need probes.
for binary in /usr/bin/zelvor-dealer /usr/bin/zelvor-release-check; do
  if [ "$hardened" = ON ]; then
    hardening-check --nocfprotection "$binary" || fail "hardening-check fails $binary"
    branch_targets=$(objdump -d --no-show-raw-insn "$binary" | grep -c endbr64 || true)
    echo " Control flow protection: $branch_targets endbr64 branch targets"
    [ "$branch_targets" -ge 100 ] || fail "$binary was not built with -fcf-protection"
  else
    hardening-check "$binary" || echo "(not required: this tree is not a hardened, optimised build)"
  fi
done

echo "== the installed client without a display"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" \
  timeout 120 zelvor-dealer >"$work/nodisplay.out" 2>"$work/nodisplay.err" || status=$?
[ "$status" -eq 101 ] || { cat "$work/nodisplay.err"; fail "status $status without a display, not 101"; }
grep -qx "error while running application: .*cannot open the display" "$work/nodisplay.err" ||
  { cat "$work/nodisplay.err"; fail "no start-up failure message"; }

echo "== desktop entry and metainfo"
entry="/usr/share/applications/$app_id.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli rejects the metainfo"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Name)" = "$product_name" ] || fail "Name is '$(key Name)'"
exec_path=$(command -v "$(key Exec | cut -d' ' -f1)") || fail "Exec '$(key Exec)' is not on PATH"
[ "$exec_path" = /usr/bin/zelvor-dealer ] || fail "Exec resolves to $exec_path"
# Icon names a hicolor icon: every file of that name the package installs
# sits in a folder the theme lists, at that folder's pixel size.
icon=$(key Icon)
icons=$(printf '%s\n' "${files[@]}" | grep "^/usr/share/icons/hicolor/.*/apps/$icon\.png$" || true)
[ -n "$icons" ] || fail "no hicolor icon named '$icon'"
python3 - /usr/share/icons/hicolor/index.theme $icons <<'PY' || fail "an icon is not where the theme finds it"
import configparser, struct, sys
theme = configparser.ConfigParser(interpolation=None, strict=False)
theme.read(sys.argv[1])
folders = theme["Icon Theme"]["Directories"].split(",")
for path in sys.argv[2:]:
    folder = path.removeprefix("/usr/share/icons/hicolor/").rsplit("/", 1)[0]
    if folder not in folders:
        sys.exit(f"{path}: {folder} is not a folder of the theme")
    want = int(theme[folder]["Size"]) * int(theme[folder].get("Scale", "1"))
    with open(path, "rb") as png:
        width, height = struct.unpack(">II", png.read(24)[16:24])
    if (width, height) != (want, want):
        sys.exit(f"{path}: {width}x{height}, the folder holds {want}x{want}")
    print(f"{path}: {width}x{height}")
PY

echo "== the running window's class and app id"
# The client names itself after the identifier, which is also the entry's
# file name: GTK takes the program name for WM_CLASS's instance and for the
# Wayland app id, and the class for WM_CLASS's class, which StartupWMClass names.
wm_class=$(key StartupWMClass)
[ "$wm_class" = "$app_id" ] || fail "StartupWMClass is '$wm_class', not the identifier $app_id"
# The client loads its portal and asks its update server, neither on
# loopback: it runs in a network namespace of its own, with no network.
unshare --net true 2>/dev/null || skip "cannot keep the client off the network (unshare --net is not permitted); all else passed"
start_private_display_if_needed || fail "no display for the window"
export WEBKIT_DISABLE_COMPOSITING_MODE=1
HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache" \
  unshare --net zelvor-dealer >"$work/client.out" 2>"$work/client.err" &
client_pid=$!
# GTK's client leader window carries the same pid but is never mapped.
window=$(timeout 120 xdotool search --sync --all --onlyvisible --pid "$client_pid" | head -n1) ||
  { cat "$work/client.err"; fail "no window from the installed client"; }
[ "$(xprop -id "$window" _NET_WM_NAME)" = "_NET_WM_NAME(UTF8_STRING) = \"$product_name\"" ] ||
  fail "window $window is not the main window: $(xprop -id "$window" _NET_WM_NAME)"
reported=$(xprop -id "$window" WM_CLASS)
echo "$reported"
[ "$reported" = "WM_CLASS(STRING) = \"$app_id\", \"$wm_class\"" ] ||
  fail "the window's class is not $app_id, StartupWMClass=$wm_class"
kill "$client_pid"
wait "$client_pid" 2>/dev/null || true
client_pid=""

echo "== removing"
apt_get purge "$package" >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "apt-get purge failed"; }
installed=0
left=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
[ -z "$left" ] || [[ "$left" == *" not-installed" ]] || fail "dpkg still knows the package: $left"
for path in "${files[@]}"; do
  # Folders other packages also own (/usr/share/icons/...) stay.
  if [ -e "$path" ] && { [ ! -d "$path" ] || ! dpkg-query -S "$path" >/dev/null 2>&1; }; then
    fail "$path is left after removal"
  fi
done
echo "PASSED"
