// TLS over a connected Socket, through the platform's engine (tls_engine.h): the same
// Transport as the socket, so the HTTP client runs unchanged over it. Every wait is the
// socket's, bounded by the caller's time-out; the handshake by the caller's deadline.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/net/certificate_check.h"
#include "core/net/socket.h"
#include "core/net/tls_engine.h"
#include "core/net/transport.h"

namespace shotfeed::net {

class TlsStream final : public Transport {
 public:
  // Runs the handshake for `host` (a name, or a numeric address without brackets) over
  // `socket` until `deadline`, then refuses any version before TLS 1.2 and any
  // certificate that certificate_check.h does not accept, before a byte of ours goes out
  // under it. Raises TimeoutError when the deadline passes first, and Exception with a
  // reason fit for the user otherwise. `where` names the peer in messages.
  static std::unique_ptr<TlsStream> Open(std::unique_ptr<Socket> socket, const std::string& host,
                                         const std::string& where, const std::optional<Fingerprint>& pin,
                                         std::chrono::steady_clock::time_point deadline,
                                         const TlsEngineMaker& make_engine = MakeTlsEngine);
  ~TlsStream() override;
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  size_t Send(const void* data, size_t size, std::chrono::milliseconds timeout) override;
  size_t Receive(void* data, size_t capacity, std::chrono::milliseconds timeout) override;
  size_t ReceiveReady(void* data, size_t capacity, bool& closed) override;
  // Decrypts what has come in first: records that carry no data (TLS 1.3 session
  // tickets) leave the stream idle.
  bool HasUnreadBytes() override;

  // What the user is told of the accepted certificate (AcceptedCertificateNote), or empty.
  const std::string& CertificateNote() const noexcept { return certificate_note_; }

 private:
  TlsStream(std::unique_ptr<Socket> socket, std::unique_ptr<TlsEngine> engine);
  void Handshake(const std::string& where, std::chrono::steady_clock::time_point deadline);
  void SendAll(const std::vector<uint8_t>& bytes, std::chrono::steady_clock::time_point deadline);
  // Decrypts the whole records received so far.
  void DecryptReceived();
  // Appends what the socket gives to the received bytes; false when the peer has ended.
  bool ReceiveOnce(std::chrono::milliseconds timeout);
  bool ReceiveReadyOnce();
  size_t TakePlain(void* data, size_t capacity);
  class Landing;
  void EndOfStream();

  std::unique_ptr<Socket> socket_;
  std::unique_ptr<TlsEngine> engine_;
  std::vector<uint8_t> received_;  // encrypted, from received_begin_ on not yet decrypted
  size_t received_begin_ = 0;
  std::vector<uint8_t> plain_;  // decrypted, from plain_begin_ on not yet read
  size_t plain_begin_ = 0;
  bool ended_ = false;  // close_notify or the end of the TCP stream
  std::vector<uint8_t> answers_;  // from the engine while reading, sent before our next data
  std::vector<uint8_t> sending_;
  std::string certificate_note_;
};

}  // namespace shotfeed::net
