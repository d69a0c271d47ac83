// TLS peers for the native tests: the certificates of tests/servers/certificates.sh, made
// once per test program, and a GnuTLS server on loopback that runs a script per
// connection, as ScriptedPeer does for plain HTTP.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/http_support.h"

namespace shotfeed::test {

// The folder of the certificates (ca, localhost, ip, other, expired, self), made at the
// first call and removed when the program ends.
const std::string& TlsCertificates();
// NAME's fingerprint as openssl prints it: upper-case hex pairs with colons.
std::string TlsFingerprint(const std::string& name);
std::string TlsFile(const std::string& name, const std::string& extension);

struct TlsServerOptions {
  std::string certificate = "localhost";  // a name of TlsCertificates()
  std::string priority = "NORMAL";        // GnuTLS priorities: the versions it speaks
  bool byte_by_byte = false;              // every byte it sends in a send of its own
};

// One accepted TLS session on the server's side; every wait ends after ten seconds.
class TlsServerSession {
 public:
  // Each request head read goes to `record`.
  TlsServerSession(int fd, const TlsServerOptions& options, std::function<void(std::string)> record);
  ~TlsServerSession();
  TlsServerSession(const TlsServerSession&) = delete;
  TlsServerSession& operator=(const TlsServerSession&) = delete;

  bool Handshake();  // false when the client gave up or refused
  std::string ServerName() const;  // the client's SNI, "" without one
  // Up to and including the empty line of a request head; "" when the client closed.
  std::string ReadRequest();
  bool Write(std::string_view bytes);
  void CloseNotify();
  // Asks the client to renegotiate (TLS 1.2), and waits for it to answer or go.
  void AskRenegotiation();

 private:
  struct State;
  State* state_;
};

using TlsScript = std::function<void(TlsServerSession&)>;

// Listens on 127.0.0.1; the n-th connection's handshake is run with `options`, then
// scripts[n] (the last one for later connections) once the handshake is done.
class TlsPeer {
 public:
  TlsPeer(TlsServerOptions options, std::vector<TlsScript> scripts);
  uint16_t Port() const { return peer_.Port(); }
  std::string Url(std::string_view path) const;  // "https://127.0.0.1:<port>" + path
  void Stop() { peer_.Stop(); }
  int Connections() const { return peer_.Connections(); }
  std::vector<std::string> Requests() const;
  std::vector<std::string> ServerNames() const;  // one per finished handshake

 private:
  void Record(std::vector<std::string>& list, std::string entry);

  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::string> server_names_;
  ScriptedPeer peer_;  // last: its thread runs the scripts, which use the lists
};

}  // namespace shotfeed::test
