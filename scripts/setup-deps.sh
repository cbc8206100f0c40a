#!/usr/bin/env bash
# Installs what building, testing or running the demo needs, with apt-get, as
# root on Debian 12. Does nothing when everything is already there.
#   scripts/setup-deps.sh build|test|demo|windows-demo|package|fuzz ...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# glib-networking holds GIO's proxy resolvers (system settings, proxy
# variables); without it GIO answers "direct" for every URL.
build=(ca-certificates git cmake ninja-build g++ pkg-config
       libwebkit2gtk-4.1-dev libglib2.0-dev glib-networking libcurl4-openssl-dev libsodium-dev libzip-dev libpcre2-dev nlohmann-json3-dev
       libgtest-dev libgmock-dev libbenchmark-dev)
# Xvfb and the X tools drive the real window; minisign, zip, openssl and
# python3 are the real peers of the updater's tests; node and npm run the
# reference semantic-version comparison; chromium and libnss3-tools (certutil,
# for the relay's per-profile NSS database) are the forwarding engine's web
# engine on the Linux side.
# Never dbus-x11: it starts a session bus and accessibility daemons per
# display, which can hang a test run.
# CPack's .deb: dpkg-shlibdeps (dpkg-dev) computes the dependencies of the
# binaries that file(1) finds.
package=(dpkg-dev file)
# The package test also checks the .deb with lintian, validates the desktop
# entry and the AppStream metainfo it installs, and checks the installed
# binaries' hardening with devscripts' hardening-check.
test=(xvfb xauth xdotool x11-utils imagemagick minisign zip unzip openssl python3 curl chromium libnss3-tools
      "${package[@]}" lintian desktop-file-utils appstream devscripts)
# A CJK font, or the product name shows as empty boxes; minisign makes and
# signs the demo's update release.
demo=(xvfb xauth x11-utils imagemagick openssl python3 minisign fonts-wqy-microhei)
# The Windows demo adds the forwarding engine's Linux side (node runs the
# relay, which drives chromium) and xdotool to find the client's window;
# scripts/windows-deps.sh installs the cross toolchain and Wine.
windows_demo=(xdotool chromium libnss3-tools)
# scripts/fuzz.sh only, not CI: clang's libFuzzer, with libc++ because GCC 12's
# libstdc++ <expected> does not compile under Debian's clang.
fuzz=(clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev)

wanted=()
for group in "$@"; do
  case "$group" in
    build) wanted+=("${build[@]}") ;;
    test) wanted+=("${build[@]}" "${test[@]}") ;;
    demo) wanted+=("${build[@]}" "${demo[@]}") ;;
    windows-demo) wanted+=("${build[@]}" "${demo[@]}" "${windows_demo[@]}") ;;
    package) wanted+=("${build[@]}" "${package[@]}") ;;
    fuzz) wanted+=("${build[@]}" "${fuzz[@]}") ;;
    *) echo "usage: $0 build|test|demo|windows-demo|package|fuzz ..." >&2; exit 2 ;;
  esac
done

missing=()
# Node.js may come from elsewhere with npm built in; Debian's npm conflicts with that.
for group in "$@"; do
  if [ "$group" = test ] && ! command -v npm >/dev/null 2>&1; then
    wanted+=(nodejs npm)
  elif [ "$group" = windows-demo ] && ! command -v node >/dev/null 2>&1; then
    wanted+=(nodejs)
  fi
done
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# TypeScript, at the exact version and tarball its lock file names
# (tests/page_api/node-tools/), for the checks that hold the page API
# declarations to the injected scripts: into the checkout's build folder,
# never globally, so every checkout has its own.
for group in "$@"; do
  [ "$group" = test ] || continue
  lock="$root/tests/page_api/node-tools"
  node_tools="$root/build/node-tools"
  wanted_version=$(node -p 'require(process.argv[1]).dependencies.typescript' "$lock/package.json")
  installed=$(node -p 'require(process.argv[1]).version' "$node_tools/node_modules/typescript/package.json" 2>/dev/null || true)
  if [ "$installed" != "$wanted_version" ]; then
    echo "Installing TypeScript $wanted_version into $node_tools"
    mkdir -p "$node_tools"
    cp "$lock/package.json" "$lock/package-lock.json" "$node_tools/"
    npm ci --prefix "$node_tools" --no-audit --no-fund --silent
  fi
  break
done
