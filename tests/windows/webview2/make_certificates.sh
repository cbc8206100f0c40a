#!/usr/bin/env bash
# The server certificates the web view's extra-CA tests present, made afresh
# on the host for each run. Usage: make_certificates.sh DIR
# Besides make_test_ca.sh's CAs "main" and "other" (their servers, and main's
# expired and other-host certificates), DIR gets:
#   self-signed.pem                    a self-signed certificate for localhost
#   intermediate.pem                   a CA issued by main
#   via-intermediate.pem               a localhost server certificate it issued
set -euo pipefail
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$dir"
mkdir -p "$dir"
bash "$here/../../updater/make_test_ca.sh" "$dir" main
bash "$here/../../updater/make_test_ca.sh" "$dir" other
cd "$dir"

cat > server.ext <<EXT
subjectAltName=DNS:localhost
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
EXT
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout self-signed.key \
  -out self-signed.pem -days 2 -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost" \
  -addext "extendedKeyUsage=serverAuth" 2>/dev/null

cat > intermediate.ext <<EXT
basicConstraints=critical,CA:TRUE,pathlen:0
keyUsage=critical,keyCertSign,cRLSign
EXT
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout intermediate.key \
  -out intermediate.csr -subj "/CN=Zelvor web view test intermediate" 2>/dev/null
openssl x509 -req -in intermediate.csr -CA main-ca.pem -CAkey main-ca.key -CAcreateserial -out intermediate.pem \
  -days 2 -extfile intermediate.ext 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout via-intermediate.key \
  -out via-intermediate.csr -subj "/CN=localhost" 2>/dev/null
openssl x509 -req -in via-intermediate.csr -CA intermediate.pem -CAkey intermediate.key -CAcreateserial \
  -out via-intermediate.pem -days 2 -extfile server.ext 2>/dev/null
