#!/usr/bin/env bash
# Makes a throw-away CA and a server certificate for 127.0.0.1, localhost and
# portal.zelvor.test (a name only the tests' proxy knows),
# signed by it, for the updater's HTTPS tests. Usage: make_test_ca.sh DIR NAME
# Writes DIR/NAME-ca.pem, DIR/NAME-server.pem and DIR/NAME-server.key.
set -euo pipefail
dir=$1
name=$2
cd "$dir"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$name-ca.key" -out "$name-ca.pem" -days 2 -subj "/CN=Zelvor updater test CA $name" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$name-server.key" -out "$name-server.csr" -subj "/CN=127.0.0.1" 2>/dev/null

cat > "$name-server.ext" <<EXT
subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:portal.zelvor.test
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
EXT

openssl x509 -req -in "$name-server.csr" -CA "$name-ca.pem" -CAkey "$name-ca.key" -CAcreateserial \
  -out "$name-server.pem" -days 2 -extfile "$name-server.ext" 2>/dev/null
