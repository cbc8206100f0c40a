#!/usr/bin/env bash
# Builds the release preset and writes build/package/zelvor-dealer_<version>_<arch>.deb.
# Cache options go to the release configuration, e.g. the release key:
#   bash scripts/package.sh -DZELVOR_UPDATE_PUBKEY="$(base64 -w0 minisign.pub)"
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh build package

# ZELVOR_EXTRA_CA_FILE is emptied whatever the cache holds: a package never
# trusts a test or demo CA.
cmake --preset release "$@" -DZELVOR_EXTRA_CA_FILE=
cmake --build --preset release -j"$(nproc)"

# The key decides which updates the installed client accepts; the README's
# development key (FA6BA347C3C8D75E) verifies none.
sed -n 's/^ZELVOR_UPDATE_PUBKEY:STRING=//p' build/release/CMakeCache.txt | base64 -d |
  sed -n '1s/^untrusted comment: /update key: /p' >&2

rm -rf build/package/_CPack_Packages
cpack --config build/release/CPackConfig.cmake -B build/package
rm -rf build/package/_CPack_Packages
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
deb="build/package/zelvor-dealer_${version}_$(dpkg --print-architecture).deb"
test -f "$deb"
echo "$deb"
