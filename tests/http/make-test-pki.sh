#!/bin/sh
# Makes throw-away certificates for the HTTP client tests in the folder given, with ECDSA
# P-256 keys, or RSA 2048 when the second argument is "rsa" (for Wine, which finds about one
# valid ECDSA signature in 64 invalid):
#   ca.pem                          the test CA the client is told to trust
#   localhost.pem/.key              server certificate for localhost and 127.0.0.1 (by ca)
#   other-host.pem/.key             server certificate for example.invalid only (by ca)
#   rogue-ca.pem, rogue.pem/.key    a second CA and a localhost certificate it signed
# Nothing here is ever committed; keys are made anew for every test run.
set -eu
dir=$1
cd "$dir"

# openssl req's arguments for a new key (split into words where used) and a leaf's usage.
if [ "${2:-ec}" = rsa ]; then
    new_key="-newkey rsa:2048"
    leaf_usage=digitalSignature,keyEncipherment
else
    new_key="-newkey ec -pkeyopt ec_paramgen_curve:P-256"
    leaf_usage=digitalSignature
fi

new_ca() { # name subject
    # shellcheck disable=SC2086
    openssl req -x509 -new $new_key -nodes \
        -keyout "$1.key" -out "$1.pem" -days 2 -subj "/CN=$2" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

new_leaf() { # name ca subjectAltName
    # shellcheck disable=SC2086
    openssl req -new $new_key -nodes \
        -keyout "$1.key" -out "$1.csr" -subj "/CN=Saldomon test server" 2>/dev/null
    printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,%s\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' \
        "$leaf_usage" "$3" > "$1.ext"
    openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial \
        -days 2 -out "$1.pem" -extfile "$1.ext" 2>/dev/null
}

new_ca ca "Saldomon Test CA"
new_ca rogue-ca "Saldomon Test CA"
new_leaf localhost ca "DNS:localhost,IP:127.0.0.1"
new_leaf other-host ca "DNS:example.invalid"
new_leaf rogue rogue-ca "DNS:localhost,IP:127.0.0.1"
