// Peers for the HTTP client tests: a scripted loopback server, a private nginx, and
// an in-memory byte stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/http/byte_reader.h"

namespace shotfeed::test {

// Serves a fixed text, in pieces of at most `piece` bytes, then ends.
class MemoryStream : public ByteStream {
 public:
  explicit MemoryStream(std::string bytes, size_t piece = SIZE_MAX) : bytes_(std::move(bytes)), piece_(piece) {}
  size_t Read(uint8_t* data, size_t capacity) override;
  // The capacity of every Read so far, in order.
  const std::vector<size_t>& Reads() const { return reads_; }

 private:
  std::string bytes_;
  size_t piece_;
  size_t next_ = 0;
  std::vector<size_t> reads_;
};

// One accepted connection of the scripted peer. Every wait ends after ten seconds, or
// sooner when the peer stops.
class PeerConnection {
 public:
  // `stop` cuts every wait short once it is set.
  PeerConnection(int fd, std::function<void(std::string)> record, const std::atomic<bool>& stop)
      : fd_(fd), record_(std::move(record)), stop_(stop) {}
  ~PeerConnection();
  // Reads up to and including the empty line that ends a request head and records it.
  // Returns "" when the client closed first.
  std::string ReadRequest();
  // False once the client is gone.
  bool Write(std::string_view bytes);
  // Reads and drops up to `max` bytes; answers how many came before the client closed
  // or the wait ended.
  size_t Drain(size_t max);
  // Waits until the client closes its side.
  void WaitForClose();
  void Close();
  // Closes with a reset (RST) instead of an orderly end.
  void Reset();
  // The accepted socket, for a peer that speaks TLS over it (tls_support.h).
  int Fd() const { return fd_; }

 private:
  bool WaitReadable();

  int fd_;
  std::function<void(std::string)> record_;
  const std::atomic<bool>& stop_;
};

using PeerScript = std::function<void(PeerConnection&)>;

// Listens on 127.0.0.1 on a free port; the n-th accepted connection runs scripts[n],
// or the last script when there are fewer.
class ScriptedPeer {
 public:
  explicit ScriptedPeer(std::vector<PeerScript> scripts);
  ~ScriptedPeer();
  uint16_t Port() const { return port_; }
  std::string Url(std::string_view path) const;  // "http://127.0.0.1:<port>" + path
  // Ends the script in progress and counts every connection still waiting in the
  // backlog, so the counts below are final.
  void Stop();
  int Connections() const { return connections_; }
  std::vector<std::string> Requests() const;

 private:
  void Run();

  std::vector<PeerScript> scripts_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A private nginx on a free loopback port, with its own prefix, configuration and pid
// file in a temporary folder. `root` holds the served files; /private/ asks for Basic
// credentials user:secret; /conn answers the serial number of the connection.
class Nginx {
 public:
  // With `tls`, it serves the same over https on a second port, with the self-signed
  // certificate of tls_support.h.
  explicit Nginx(bool tls = false);
  ~Nginx();
  std::string Url(std::string_view path) const;
  // "https://127.0.0.1:<port>" + path + the fragment that pins the certificate.
  std::string TlsUrl(std::string_view path) const;
  uint16_t TlsPort() const { return tls_port_; }
  std::string Root() const { return dir_ + "/html"; }

 private:
  std::string dir_;
  uint16_t port_ = 0;
  uint16_t tls_port_ = 0;
  int pid_ = -1;
};

// A socket connected to 127.0.0.1:`port`, or -1 when nothing accepts there.
int ConnectLoopback(uint16_t port);
void WriteFile(const std::string& path, std::string_view bytes);
// A byte pattern that shows any shift or truncation.
std::string Pattern(size_t size, unsigned seed);

}  // namespace shotfeed::test
