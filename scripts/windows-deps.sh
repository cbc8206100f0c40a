#!/usr/bin/env bash
# Sets up the Windows x64 cross build on Debian 12, as root: the mingw-w64
# compilers and Wine with apt-get, then one prefix holding static libraries
# built from Debian 12's own source packages and the WebView2 SDK from NuGet.
# Prints that prefix as its last line, and nothing else on stdout:
#   prefix=$(bash scripts/windows-deps.sh | tail -n1)
#   cmake -S . -B build-windows -G Ninja \
#     --toolchain cmake/mingw-w64-x86_64.cmake -DZELVOR_WINDOWS_PREFIX="$prefix"
#
# The prefix lives outside any checkout, so a machine builds it once:
# $ZELVOR_WINDOWS_DEPS_CACHE/<key>/prefix, the cache being
# /var/cache/zelvor/windows-deps unless that variable says otherwise. The key
# hashes the pinned versions, the toolchain file, the WebView2 project and the
# build steps themselves, so changing any of them builds a new prefix beside
# the old one. A prefix counts only once its last step has written the stamp;
# a run that stops halfway starts again from the step that did not finish.
# ZELVOR_WINDOWS_DEPS_JOBS sets the build's parallelism (default: nproc).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
toolchain=$repo/cmake/mingw-w64-x86_64.cmake
webview2_project=$repo/packaging/windows/webview2-sdk/webview2-sdk.csproj
triplet=x86_64-w64-mingw32
cache_root=${ZELVOR_WINDOWS_DEPS_CACHE:-/var/cache/zelvor/windows-deps}
jobs=${ZELVOR_WINDOWS_DEPS_JOBS:-$(nproc)}

# Debian 12's source packages, each with the versions to take, preferred
# first. The security archive stopped serving pcre2's update once already;
# the release in main is the same upstream version. A version the archive no
# longer serves (a point release replaces the one before) fails the build:
# move the pin then, which also starts a new prefix.
pins=(
  "libsodium 1.0.18-1+deb12u1"
  "libzip 1.7.3-1"
  "pcre2 10.42-1+deb12u2 10.42-1"
  "curl 7.88.1-10+deb12u15"
  "googletest 1.12.1-0.2"
  "benchmark 1.7.1-1"
  "nlohmann-json3 3.11.2-2"
)

# libtool, autoconf and automake: libsodium's source has no configure.
# make: libsodium builds with it. dpkg-dev: apt-get source unpacks with
# dpkg-source. libz-mingw-w64-dev: the zlib that libzip and curl link.
# wixl and msitools: the MSI (scripts/package-windows.sh) and its tests;
# minisign and zip: the signed release; osslsigncode: its Authenticode
# signatures, openssl, softhsm2 and libengine-pkcs11-openssl: their tests
# (a code-signing CA made at test time, a key on a software PKCS#11 token).
# The X tools, python3 and
# fonts-wqy-microhei: the window tests under Wine read the window back from
# X, close it as a window manager does and take a screenshot with CJK text
# (Wine links its fonts to WenQuanYi Micro Hei). None of them is part of the
# prefix.
packages=(ca-certificates g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
          cmake ninja-build pkg-config make dpkg-dev autoconf automake libtool xz-utils
          wine wine64 wixl msitools minisign zip osslsigncode openssl softhsm2 libengine-pkcs11-openssl
          xvfb xauth xdotool x11-utils imagemagick python3 fonts-wqy-microhei)

log() { echo "windows-deps: $*" >&2; }
die() { log "$*"; exit 1; }

install_packages() {
  local missing=() pkg
  for pkg in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# "suite uri signed-by" for every deb or deb-src entry the machine's apt has,
# in both the one-line and the deb822 formats.
apt_entries() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" || $1 == "deb-src" {
      i = 2; key = "-"
      if ($i ~ /^\[/) {
        for (; i <= NF; i++) {
          if ($i ~ /signed-by=/) { key = $i; sub(/.*signed-by=/, "", key); sub(/\].*/, "", key) }
          if ($i ~ /\]$/) { i++; break }
        }
      }
      print $(i + 1), $i, key
    }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush(  n, m, a, b, x, y) {
           if (types ~ /(^| )deb(-src)?( |$)/ && enabled != "no") {
             n = split(uris, a, " "); m = split(suites, b, " ")
             for (x = 1; x <= n; x++) for (y = 1; y <= m; y++) print b[y], a[x], (key == "" ? "-" : key)
           }
           types = uris = suites = key = enabled = ""
         }
         /^[ \t]*$/ { flush(); next }
         /^[ \t#]/ { next }
         { field = tolower($1); $1 = ""; sub(/^ +/, "")
           if (field == "types:") types = $0
           else if (field == "uris:") uris = $0
           else if (field == "suites:") suites = $0
           else if (field == "enabled:") enabled = tolower($0)
           else if (field == "signed-by:" && $0 ~ /^\//) key = $0 }
         END { flush() }' "$f"
  done
}

# The machine reaches Debian's archive through whatever its apt names (a
# mirror, a proxy), so the private source list takes the same addresses.
write_source_list() {
  local entries suite uri key line
  entries=$(apt_entries)
  : >"$apt_dir/sources.list"
  for suite in bookworm bookworm-updates bookworm-security; do
    line=$(awk -v s="$suite" '$1 == s { print; exit }' <<<"$entries")
    if [ -n "$line" ]; then
      read -r _ uri key <<<"$line"
    elif [ "$suite" = bookworm-security ]; then
      uri=http://deb.debian.org/debian-security key=-
    else
      uri=http://deb.debian.org/debian key=-
    fi
    if [ "$key" = - ] && [ -f /usr/share/keyrings/debian-archive-keyring.gpg ]; then
      key=/usr/share/keyrings/debian-archive-keyring.gpg
    fi
    if [ "$key" = - ]; then
      echo "deb-src $uri $suite main" >>"$apt_dir/sources.list"
    else
      echo "deb-src [signed-by=$key] $uri $suite main" >>"$apt_dir/sources.list"
    fi
  done
}

apt_private() {
  apt-get -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts" \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
    -o APT::Sandbox::User=root "$@"
}

# Unpacks the pinned source of $1 (Debian's patches applied), sets $src to its
# folder and $upstream to its upstream version.
fetch() {
  local pkg=$1 line version
  line=$(printf '%s\n' "${pins[@]}" | awk -v p="$pkg" '$1 == p')
  [ -n "$line" ] || die "no pin for $pkg"
  for version in ${line#* }; do
    rm -rf "$work/src/$pkg"
    mkdir -p "$work/src/$pkg"
    if (cd "$work/src/$pkg" && apt_private source -q --only-source "$pkg=$version"); then
      src=$(find "$work/src/$pkg" -mindepth 1 -maxdepth 1 -type d)
      upstream=${version%-*}
      echo "$version" >"$dir/versions/$pkg"
      install -D -m 644 "$src/debian/copyright" "$prefix/share/licenses/$pkg/copyright"
      echo "windows-deps: $pkg $version" >&3
      return 0
    fi
    echo "windows-deps: $pkg=$version is not served, trying the next pin" >&3
  done
  die "no pinned version of $pkg is served: pin one that $apt_dir/lists/*Sources.lz4 lists"
}

cmake_build() {
  local source=$1
  shift
  cmake -S "$source" -B "$source/build-windows" -G Ninja --toolchain "$toolchain" \
    -DZELVOR_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$source/build-windows" -j "$jobs"
  cmake --install "$source/build-windows"
}

# A library whose headers mark its functions __declspec(dllimport) unless a
# macro says the library is static, and whose .pc file does not say it.
add_cflag() {
  sed -i "s|^Cflags:.*|& $2|" "$prefix/lib/pkgconfig/$1.pc"
}

# The sysroot's zlib, copied so that the prefix has a libz.a and no import
# library: anything resolving -lz through the prefix then links it statically.
step_zlib() {
  local sysroot=/usr/$triplet
  install -D -m 644 "$sysroot/lib/libz.a" "$prefix/lib/libz.a"
  install -D -m 644 -t "$prefix/include" "$sysroot/include/zlib.h" "$sysroot/include/zconf.h"
  install -D -m 644 /usr/share/doc/libz-mingw-w64-dev/copyright "$prefix/share/licenses/zlib/copyright"
  local version
  version=$(sed -n 's/^Version: *//p' "$sysroot/lib/pkgconfig/zlib.pc")
  mkdir -p "$prefix/lib/pkgconfig"
  cat >"$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: $version
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
  dpkg-query -W -f='${Version}\n' libz-mingw-w64-dev >"$dir/versions/libz-mingw-w64-dev"
}

step_libsodium() {
  fetch libsodium
  cd "$src"
  autoreconf -fi
  # No stack protector: with it, everything linking libsodium would need libssp.
  ./configure --host=$triplet CC=$triplet-gcc-posix --prefix="$prefix" \
    --disable-shared --enable-static --disable-ssp
  make -j "$jobs"
  make install
  rm -f "$prefix"/lib/*.la
  add_cflag libsodium -DSODIUM_STATIC
}

step_libzip() {
  fetch libzip
  # Windows' own crypto (bcrypt) gives the AES archives; every other optional
  # compressor and crypto library stays out.
  cmake_build "$src" -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=ON
}

step_pcre2() {
  fetch pcre2
  # PCRE2's CMake build leaves its .pc's static flag to the caller.
  cmake_build "$src" -DBUILD_STATIC_LIBS=ON -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF \
    -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_SUPPORT_JIT=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF \
    -DPCRE2_SUPPORT_LIBZ=OFF -DPCRE2_SUPPORT_LIBEDIT=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF \
    -DPCRE2_STATIC_CFLAG=-DPCRE2_STATIC
}

step_curl() {
  fetch curl
  # Schannel: TLS and the certificate store are Windows' own, so no CA bundle
  # is looked for (on the build machine, that would find Linux's).
  cmake_build "$src" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_MBEDTLS=OFF -DCURL_USE_WOLFSSL=OFF \
    -DCURL_USE_BEARSSL=OFF -DCURL_USE_NSS=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DENABLE_UNICODE=ON -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_ZLIB=ON \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_NGTCP2=OFF -DUSE_QUICHE=OFF \
    -DUSE_MSH3=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DUSE_LIBIDN2=OFF \
    -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF -DCURL_USE_GSSAPI=OFF
  # curl's CMake build writes its .pc with the compiler's own runtime
  # libraries, its private libraries twice, zlib as a path and without
  # CURL_STATICLIB (its CMake package has that right): only what libcurl needs.
  local pc=$prefix/lib/pkgconfig/libcurl.pc word private=()
  for word in $(sed -n 's/^Libs.private://p' "$pc"); do
    case $word in
      -lmingw32 | -lgcc | -lmoldname | -lmingwex | -lkernel32 | -lpthread | -lshell32 | -luser32) continue ;;
      */libz.a) word=-lz ;;
    esac
    [[ " ${private[*]} " == *" $word "* ]] || private+=("$word")
  done
  sed -i -e 's|^Libs:.*|Libs: -L${libdir} -lcurl|' -e "s|^Libs.private:.*|Libs.private: ${private[*]}|" "$pc"
  add_cflag libcurl -DCURL_STATICLIB
}

step_googletest() {
  fetch googletest
  # Windows' own threads, not winpthreads: that is the port gtest is tested on.
  cmake_build "$src" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -Dgtest_disable_pthreads=ON
}

step_benchmark() {
  fetch benchmark
  # GIT_VERSION: Debian's patch stops it being read from git tags, and passes
  # it as Debian's own build does.
  cmake_build "$src" -DGIT_VERSION="$upstream" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
    -DBENCHMARK_ENABLE_LTO=OFF -DBENCHMARK_USE_BUNDLED_GTEST=OFF
  add_cflag benchmark -DBENCHMARK_STATIC_DEFINE
}

step_nlohmann_json() {
  fetch nlohmann-json3
  cmake_build "$src" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

step_webview2() {
  local version restore package
  version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([^"]*\)".*/\1/p' "$webview2_project")
  [ -n "$version" ] || die "no Microsoft.Web.WebView2 version in $webview2_project"
  command -v dotnet >/dev/null || die "dotnet is needed to restore the WebView2 SDK from NuGet"
  # A copy of the project, so that the restore's obj/ stays out of the checkout.
  restore=$work/webview2
  rm -rf "$restore"
  mkdir -p "$restore"
  cp "$webview2_project" "$restore/"
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet restore "$restore/$(basename "$webview2_project")" --packages "$restore/packages"
  package=$restore/packages/microsoft.web.webview2/$version
  install -D -m 644 -t "$prefix/include/webview2" "$package"/build/native/include/*.h
  # WebView2.h includes "EventToken.h"; mingw-w64 has it as eventtoken.h, and
  # file names are case-sensitive here.
  echo '#include <eventtoken.h>' >"$prefix/include/webview2/EventToken.h"
  install -D -m 644 "$package/build/native/x64/WebView2Loader.dll" "$prefix/bin/WebView2Loader.dll"
  install -D -m 644 "$package/build/native/x64/WebView2Loader.dll.lib" "$prefix/lib/WebView2Loader.dll.lib"
  install -D -m 644 -t "$prefix/share/licenses/webview2" "$package"/*.txt
  echo "$version" >"$dir/versions/Microsoft.Web.WebView2"
}

# A program linking every library, so a prefix that cannot be used never gets
# its stamp. Running it under Wine is left to the check itself.
step_check() {
  bash "$repo/scripts/windows/check-deps.sh" --no-run "$prefix"
}

steps=(zlib libsodium libzip pcre2 curl googletest benchmark nlohmann_json webview2 check)

install_packages

key=$({
  printf '%s\n' "${pins[@]}"
  sha256sum <"$toolchain"
  sha256sum <"$webview2_project"
  for step in "${steps[@]}"; do declare -f "step_$step"; done
  declare -f fetch cmake_build add_cflag
  dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix mingw-w64-common libz-mingw-w64-dev
} | sha256sum | cut -c1-16)
dir=$cache_root/$key
prefix=$dir/prefix
work=$dir/work
apt_dir=$work/apt

mkdir -p "$cache_root"
# Two builds on one machine share the work: the second waits for the first.
exec 9>"$cache_root/$key.lock"
flock 9

if [ ! -f "$dir/complete" ]; then
  mkdir -p "$dir/done" "$dir/logs" "$dir/versions" "$work" "$prefix" \
    "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  write_source_list
  apt_private update -qq >&2
  total=$SECONDS
  for step in "${steps[@]}"; do
    [ -f "$dir/done/$step" ] && continue
    started=$SECONDS
    # Not under if: that would switch errexit off inside the step. Fetch
    # says which version it took on fd 3, past the step's log.
    set +e
    (set -e; "step_$step") 3>&2 >"$dir/logs/$step.log" 2>&1
    status=$?
    set -e
    if [ $status -ne 0 ]; then
      tail -n 40 "$dir/logs/$step.log" >&2
      die "$step failed; its log: $dir/logs/$step.log"
    fi
    touch "$dir/done/$step"
    log "$step: $((SECONDS - started)) s"
  done
  mkdir -p "$prefix/share/zelvor-windows-deps"
  for f in "$dir/versions"/*; do
    echo "$(basename "$f") $(cat "$f")"
  done >"$prefix/share/zelvor-windows-deps/versions"
  rm -rf "$work"
  touch "$dir/complete"
  log "built $prefix in $((SECONDS - total)) s"
fi
echo "$prefix"
