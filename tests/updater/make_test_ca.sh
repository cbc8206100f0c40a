#!/usr/bin/env bash
# Makes a throw-away CA and a server certificate for 127.0.0.1, localhost and
# portal.zelvor.test (a name only the tests' proxy knows),
# signed by it, for the updater's HTTPS tests. Usage: make_test_ca.sh DIR NAME
# Writes DIR/NAME-ca.pem, DIR/NAME-server.pem and DIR/NAME-server.key, and two
# certificates for the same key that a client must refuse: NAME-expired.pem
# (valid in January 2020 only) and NAME-otherhost.pem (for other.test only).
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

cat > "$name-otherhost.ext" <<EXT
subjectAltName=DNS:other.test
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
EXT
openssl x509 -req -in "$name-server.csr" -CA "$name-ca.pem" -CAkey "$name-ca.key" -CAcreateserial \
  -out "$name-otherhost.pem" -days 2 -extfile "$name-otherhost.ext" 2>/dev/null

# `openssl x509` cannot date a certificate in the past; `openssl ca` can.
mkdir -p "$name-ca-db"
: > "$name-ca-db/index.txt"
echo 1000 > "$name-ca-db/serial"
cat > "$name-ca.cnf" <<CNF
[ca]
default_ca = test_ca
[test_ca]
database = $PWD/$name-ca-db/index.txt
serial = $PWD/$name-ca-db/serial
new_certs_dir = $PWD/$name-ca-db
default_md = sha256
policy = any_subject
unique_subject = no
[any_subject]
commonName = supplied
CNF
openssl ca -batch -config "$name-ca.cnf" -cert "$name-ca.pem" -keyfile "$name-ca.key" -in "$name-server.csr" \
  -out "$name-expired.pem" -startdate 20200101000000Z -enddate 20200131000000Z -extfile "$name-server.ext" \
  -notext 2>/dev/null
