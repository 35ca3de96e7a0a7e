/*
 * Writes a shell script into a new temporary folder and runs it to create the test CA, its
 * certificates and a self-signed one. The folder goes with the object.
 */
#include "TestCertificates.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace corvane::test {

TestCertificates::TestCertificates() {
  char pattern[] = "/tmp/crv-certs-XXXXXX";
  // On failure the folder name stays empty and ok() stays false, so the destructor removes
  // nothing.
  if (!mkdtemp(pattern)) return;
  dir_ = pattern;
  const std::string script = dir_ + "/make.sh";
  std::ofstream(script) << R"(set -e
cd "$1"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }
key ca.key
openssl req -x509 -new -key ca.key -out ca.pem -days 2 -subj "/CN=Corvane Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
sign() {  # name, subjectAltName
  key "$1.key"
  openssl req -new -key "$1.key" -out "$1.csr" -subj "/CN=$1"
  printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$2" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}
sign server "IP:127.0.0.1,DNS:localhost"
sign otherhost "DNS:other.example.invalid"
key untrusted.key
openssl req -x509 -new -key untrusted.key -out untrusted.pem -days 2 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1"
)";
  // The script's "set -e" turns a failing step into a non-zero exit, which leaves ok() false.
  ok_ = std::system(("sh " + script + " " + dir_ + " >/dev/null").c_str()) == 0;
}

TestCertificates::~TestCertificates() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

}  // namespace corvane::test
