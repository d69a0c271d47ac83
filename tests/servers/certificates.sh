#!/usr/bin/env bash
# Certificates for the TLS tests, made by openssl at test time: a throwaway CA and leaves it
# signs, each with a key of its own.
#
# certificates.sh DIR LEAF [NAME]   writes into DIR:
#   ca.pem, ca.key            the CA ("Shotfeed Test CA"), made when DIR has none yet, so
#                             that the leaves of one DIR share it
#   NAME.pem, NAME.key        the leaf's certificate and key (NAME: "leaf" unless given)
#   NAME.der, ca.der          the certificates in DER
#   NAME.sha256, ca.sha256    their SHA-256 fingerprints as openssl prints them (64 hex
#                             digits in pairs, colons between)
# LEAF:
#   localhost    signed by the CA, for the name localhost
#   ip           signed by the CA, for the IP address 127.0.0.1 (an IP SAN entry only)
#   self-signed  its own issuer, for localhost and 127.0.0.1
#   self-signed-wrong-name  its own issuer, for camera.invalid only
#   expired      signed by the CA, for localhost and 127.0.0.1, valid in 2020 only
#   wrong-name   signed by the CA, for camera.invalid only
#   impostor     for localhost, signed by another CA of the same name as the CA, with a key
#                of its own (NAME-impostor-ca.*): trusting the CA must not make it trusted
set -euo pipefail

fail() { echo "certificates: $*" >&2; exit 1; }
[ $# -eq 2 ] || [ $# -eq 3 ] ||
  { echo "usage: $0 DIR {localhost|ip|self-signed|self-signed-wrong-name|expired|wrong-name|impostor} [NAME]" >&2; exit 2; }
dir=$1 leaf=$2 name=${3:-leaf}
[ -d "$dir" ] || fail "no folder $dir"
[[ $name =~ ^[a-z0-9-]+$ ]] && [ "$name" != ca ] || fail "no name $name for a leaf"
command -v openssl >/dev/null || fail "openssl is missing: run scripts/setup"

case $leaf in
  localhost) names=DNS:localhost subject=localhost ;;
  ip) names=IP:127.0.0.1 subject=127.0.0.1 ;;
  self-signed) names=DNS:localhost,IP:127.0.0.1 subject="Shotfeed self-signed camera" ;;
  self-signed-wrong-name) names=DNS:camera.invalid subject=camera.invalid ;;
  expired) names=DNS:localhost,IP:127.0.0.1 subject="Shotfeed expired camera" ;;
  wrong-name) names=DNS:camera.invalid subject=camera.invalid ;;
  impostor) names=DNS:localhost subject=localhost ;;
  *) fail "no leaf $leaf" ;;
esac

# openssl says a lot even when all is well; it is shown only when a step fails.
said=$dir/openssl.log
quietly() { "$@" >>"$said" 2>&1 || { tail -n 20 "$said" >&2; fail "'$*' failed"; }; }

# A server's leaf, as camera firmware makes one; its subject is its CN alone, which the
# refusals that the tests read begin with.
cat >"$dir/$name.ext" <<EOF
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = $names
subjectKeyIdentifier = hash
EOF

umask 077
# A CA's certificate and key: $1.pem, $1.key.
make_ca() {
  quietly openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/$1.key" -out "$dir/$1.pem" -days 2 \
    -subj "/O=Shotfeed tests/CN=Shotfeed Test CA" \
    -addext "basicConstraints = critical, CA:TRUE" -addext "keyUsage = critical, keyCertSign, cRLSign"
}
[ -s "$dir/ca.pem" ] && [ -s "$dir/ca.key" ] || make_ca ca
signer=ca
[ "$leaf" != impostor ] || { signer=$name-impostor-ca; make_ca "$signer"; }

case $leaf in
  self-signed*)
    quietly openssl req -x509 -newkey rsa:2048 -nodes -keyout "$dir/$name.key" -out "$dir/$name.pem" -days 2 \
      -subj "/CN=$subject" -extensions leaf -config <(printf '[req]\ndistinguished_name = dn\n[dn]\n[leaf]\n'
                                                                         cat "$dir/$name.ext")
    ;;
  *)
    quietly openssl req -new -newkey rsa:2048 -nodes -keyout "$dir/$name.key" -out "$dir/$name.csr" \
      -subj "/CN=$subject"
    # `openssl ca` takes a validity of any dates, the past ones of an expired certificate too.
    : >"$dir/index.txt"
    cat >"$dir/ca.cnf" <<EOF
[ca]
default_ca = test_ca
[test_ca]
database = $dir/index.txt
new_certs_dir = $dir
rand_serial = yes
default_md = sha256
policy = any
unique_subject = no
[any]
organizationName = optional
commonName = supplied
EOF
    dates=(-days 2)
    [ "$leaf" = expired ] && dates=(-startdate 20200101000000Z -enddate 20201231235959Z)
    quietly openssl ca -batch -notext -config "$dir/ca.cnf" -cert "$dir/$signer.pem" -keyfile "$dir/$signer.key" \
      -in "$dir/$name.csr" -out "$dir/$name.pem" -extfile "$dir/$name.ext" "${dates[@]}"
    ;;
esac
# Readable by the servers' own accounts; the keys stay with the account that starts them,
# as every server here reads its key before it drops to another.
for certificate in "$name" ca; do
  quietly openssl x509 -in "$dir/$certificate.pem" -outform DER -out "$dir/$certificate.der"
  fingerprint=$(openssl x509 -in "$dir/$certificate.pem" -noout -fingerprint -sha256)
  printf '%s\n' "${fingerprint#*=}" >"$dir/$certificate.sha256"
  chmod 644 "$dir/$certificate.pem" "$dir/$certificate.der" "$dir/$certificate.sha256"
done
