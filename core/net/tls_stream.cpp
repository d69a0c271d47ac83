#include "core/net/tls_stream.h"

#include <algorithm>
#include <cstring>

#include "core/net/socket_shim.h"

namespace shotfeed::net {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// Each receive is a round trip to the system (under Wine to its server as well): one
// takes several records at once.
constexpr size_t kReceiveSize = 64 * 1024;
// The plain data of one record at most (RFC 8446 section 5.1).
constexpr size_t kRecordData = 16 * 1024;
// Reads that a call which must not wait takes before it answers: a peer that sends
// records without data cannot hold it.
constexpr int kReadyRounds = 64;

milliseconds Left(steady_clock::time_point deadline) {
  return std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
}

}  // namespace

std::string TlsVersionName(TlsVersion version) {
  switch (version) {
    case TlsVersion::kTls10: return "TLS 1.0";
    case TlsVersion::kTls11: return "TLS 1.1";
    case TlsVersion::kTls12: return "TLS 1.2";
    case TlsVersion::kTls13: return "TLS 1.3";
    case TlsVersion::kOlder: break;
  }
  return "SSL 3.0 or older";
}

TlsStream::TlsStream(std::unique_ptr<Socket> socket, std::unique_ptr<TlsEngine> engine)
    : socket_(std::move(socket)), engine_(std::move(engine)) {}

TlsStream::~TlsStream() = default;

std::unique_ptr<TlsStream> TlsStream::Open(std::unique_ptr<Socket> socket, const std::string& host,
                                           const std::string& where, const std::optional<Fingerprint>& pin,
                                           steady_clock::time_point deadline, const TlsEngineMaker& make_engine) {
  std::vector<uint8_t> address;
  const bool host_is_address = socket_shim::AddressBytes(host, address);
  std::unique_ptr<TlsStream> stream(new TlsStream(std::move(socket), make_engine(host, host_is_address)));
  stream->Handshake(where, deadline);
  // The handshake may end at an older version than we prefer, so that its name can be
  // told; nothing of ours has gone out under it, and nothing will.
  const TlsVersion version = stream->engine_->Version();
  if (version < TlsVersion::kTls12) {
    throw Exception("the camera offered " + TlsVersionName(version) + " only; TLS 1.2 or newer is needed");
  }
  const PeerCertificate found = stream->engine_->Examine(host, host_is_address);
  if (const auto refusal = RefuseCertificate(found, host, address, pin)) throw Exception(*refusal);
  stream->certificate_note_ = AcceptedCertificateNote(found);
  return stream;
}

void TlsStream::Handshake(const std::string& where, steady_clock::time_point deadline) {
  std::vector<uint8_t> out;
  for (;;) {
    out.clear();
    size_t consumed = 0;
    const bool done = engine_->Handshake(received_.data() + received_begin_, received_.size() - received_begin_,
                                         consumed, out);
    received_begin_ += consumed;
    if (!out.empty()) SendAll(out, deadline);
    if (done) return;
    const milliseconds left = Left(deadline);
    if (left.count() <= 0) throw TimeoutError("no TLS handshake from " + where + " in time");
    bool more = false;
    try {
      more = ReceiveOnce(left);
    } catch (const TimeoutError&) {
      throw TimeoutError("no TLS handshake from " + where + " in time");
    }
    if (!more) throw Exception(where + " closed the connection during the TLS handshake");
  }
}

void TlsStream::SendAll(const std::vector<uint8_t>& bytes, steady_clock::time_point deadline) {
  for (size_t sent = 0; sent < bytes.size();) {
    const milliseconds left = Left(deadline);
    if (left.count() <= 0) throw TimeoutError("sending timed out");
    sent += socket_->Send(bytes.data() + sent, bytes.size() - sent, left);
  }
}

// Called with nothing new as well: an engine may hold a record it took whole already.
void TlsStream::DecryptReceived() {
  if (ended_) return;
  size_t consumed = 0;
  const bool closed = engine_->Decrypt(received_.data() + received_begin_, received_.size() - received_begin_,
                                       consumed, plain_, answers_);
  received_begin_ += consumed;
  if (closed) ended_ = true;  // close_notify: what follows it is nobody's
}

// Room for one receive after the bytes kept; the received bytes end where the receive
// ended, also when it raised.
class TlsStream::Landing {
 public:
  explicit Landing(std::vector<uint8_t>& received, size_t& begin) : received_(received) {
    // What is left is part of one record: moving it to the front is a small copy.
    received_.erase(received_.begin(), received_.begin() + ptrdiff_t(begin));
    begin = 0;
    kept_ = received_.size();
    received_.resize(kept_ + kReceiveSize);
  }
  ~Landing() { received_.resize(kept_ + got); }
  uint8_t* Room() { return received_.data() + kept_; }

  size_t got = 0;

 private:
  std::vector<uint8_t>& received_;
  size_t kept_ = 0;
};

bool TlsStream::ReceiveOnce(milliseconds timeout) {
  Landing landing(received_, received_begin_);
  landing.got = socket_->Receive(landing.Room(), kReceiveSize, timeout);
  return landing.got > 0;
}

bool TlsStream::ReceiveReadyOnce() {
  bool closed = false;
  {
    Landing landing(received_, received_begin_);
    landing.got = socket_->ReceiveReady(landing.Room(), kReceiveSize, closed);
    if (landing.got > 0) return true;
  }
  if (closed) EndOfStream();
  return closed;
}

// The peer's end of the TCP stream, with or without close_notify before it (many
// cameras just close). Inside a record it is a broken connection.
void TlsStream::EndOfStream() {
  ended_ = true;
  if (received_begin_ < received_.size()) throw Exception("the connection ended inside a TLS record");
}

size_t TlsStream::TakePlain(void* data, size_t capacity) {
  const size_t count = std::min(capacity, plain_.size() - plain_begin_);
  std::memcpy(data, plain_.data() + plain_begin_, count);
  plain_begin_ += count;
  if (plain_begin_ == plain_.size()) {
    plain_.clear();
    plain_begin_ = 0;
  }
  return count;
}

size_t TlsStream::Send(const void* data, size_t size, milliseconds timeout) {
  if (size == 0) return 0;
  const size_t piece = std::min(size, kRecordData);
  sending_.swap(answers_);  // what the peer must have before our next data comes first
  answers_.clear();
  engine_->Encrypt(static_cast<const uint8_t*>(data), piece, sending_);
  SendAll(sending_, steady_clock::now() + timeout);
  return piece;
}

size_t TlsStream::Receive(void* data, size_t capacity, milliseconds timeout) {
  // One deadline for the whole call, so records without data cannot renew it.
  const auto deadline = steady_clock::now() + timeout;
  for (;;) {
    DecryptReceived();
    if (plain_begin_ < plain_.size()) return TakePlain(data, capacity);
    if (ended_) return 0;
    const milliseconds left = Left(deadline);
    const auto silent = [timeout] { return TimeoutError("no answer within " + WaitText(timeout)); };
    if (left.count() <= 0) throw silent();
    bool more = false;
    try {
      more = ReceiveOnce(left);
    } catch (const TimeoutError&) {
      throw silent();
    }
    if (!more) EndOfStream();
  }
}

size_t TlsStream::ReceiveReady(void* data, size_t capacity, bool& closed) {
  closed = false;
  for (int round = 0; round < kReadyRounds; ++round) {
    DecryptReceived();
    if (plain_begin_ < plain_.size()) return TakePlain(data, capacity);
    if (ended_) {
      closed = true;
      return 0;
    }
    if (!ReceiveReadyOnce()) return 0;
  }
  return 0;
}

bool TlsStream::HasUnreadBytes() {
  try {
    for (int round = 0; round < kReadyRounds && !ended_ && plain_begin_ == plain_.size(); ++round) {
      DecryptReceived();
      if (plain_begin_ < plain_.size() || !socket_->HasUnreadBytes() || !ReceiveReadyOnce()) break;
    }
  } catch (const Exception&) {
    return true;  // broken: it cannot carry a request
  }
  return ended_ || plain_begin_ < plain_.size() || received_begin_ < received_.size();
}

}  // namespace shotfeed::net
