#!/usr/bin/env bash
# Makes the certificates of the TLS tests in folder $1, with openssl: a throwaway CA,
# leaves it signed (localhost, an IP SAN for 127.0.0.1, another name, an expired one),
# and a self-signed one. Each NAME comes as NAME.pem, NAME.key, NAME.der and NAME.sha256
# (the fingerprint as openssl prints it, with colons). Quiet unless a step fails.
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
log=openssl.log
: >"$log"
run() { "$@" >>"$log" 2>&1 || { echo "make_tls_certificates: '$*' failed:" >&2; tail -n 20 "$log" >&2; exit 1; }; }
key() { run openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1.key"; }
finish() {
  run openssl x509 -in "$1.pem" -outform DER -out "$1.der"
  openssl x509 -in "$1.pem" -noout -fingerprint -sha256 | sed 's/.*=//' >"$1.sha256"
}

key ca
run openssl req -x509 -new -key ca.key -out ca.pem -days 30 -subj "/CN=Shotfeed Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
finish ca

# A leaf signed by the CA: NAME, subject CN, subjectAltName.
signed() {
  key "$1"
  run openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$2"
  printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' "$3" >"$1.ext"
  run openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -extfile "$1.ext" -out "$1.pem"
  finish "$1"
}
signed localhost localhost DNS:localhost
signed ip 127.0.0.1 IP:127.0.0.1
signed other other.example DNS:other.example

# Expired a year before now: only openssl ca takes dates in the past.
key expired
run openssl req -new -key expired.key -out expired.csr -subj /CN=localhost
: >index.txt
echo 1000 >serial.ca
cat >expired.cnf <<CNF
[ca]
default_ca = test
[test]
database = index.txt
new_certs_dir = .
serial = serial.ca
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
[leaf]
subjectAltName = DNS:localhost
extendedKeyUsage = serverAuth
basicConstraints = CA:FALSE
CNF
start=$(date -u -d '-2 years' +%Y%m%d%H%M%SZ)
end=$(date -u -d '-1 year' +%Y%m%d%H%M%SZ)
run openssl ca -batch -config expired.cnf -extensions leaf -cert ca.pem -keyfile ca.key -in expired.csr \
  -startdate "$start" -enddate "$end" -out expired.pem -notext
finish expired

key self
run openssl req -x509 -new -key self.key -out self.pem -days 30 -subj /CN=camera.local \
  -addext "subjectAltName=DNS:camera.local"
finish self
