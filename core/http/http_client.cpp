#include "core/http/http_client.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "core/exception.h"
#include "core/http/auth_challenge.h"
#include "core/http/byte_reader.h"
#include "core/http/chunked_decoder.h"
#include "core/http/digest_auth.h"
#include "core/http/digest_origins.h"
#include "core/http/multipart_reader.h"
#include "core/http/request.h"
#include "core/http/response.h"
#include "core/http/url.h"
#include "core/net/resolver.h"
#include "core/net/socket.h"
#include "core/net/tls_stream.h"
#include "core/text/ansi_text.h"
#include "core/text/ascii.h"

namespace shotfeed {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The wait allowed now: `timeout`, cut short by the request's deadline.
milliseconds WaitBefore(steady_clock::time_point deadline, milliseconds timeout) {
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
  if (left.count() <= 0) throw net::TimeoutError("the request took too long");
  return left < timeout ? left : timeout;
}

// An open connection, plain or over TLS, with the reader over it, to the client's one
// origin. Every wait ends after the time-out or at the deadline of the request in
// progress, whichever is first.
class Connection : private ByteStream {
 public:
  Connection(std::unique_ptr<net::Transport> socket, milliseconds timeout, steady_clock::time_point deadline)
      : timeout_(timeout), deadline_(deadline), socket_(std::move(socket)), reader_(*this) {}

  // Anything that came in while no request was out (a late error reply) belongs to no
  // request of ours: the connection cannot carry the next one. A close that came in shows
  // at the reply, and the request then goes once more (SendRequest).
  bool Idle() { return reader_.Buffered() == 0 && !socket_->HasUnreadBytes(); }
  void StartRequest(steady_clock::time_point deadline) { deadline_ = deadline; }
  // Every wait for room counts against the request's deadline, as reading does, so a
  // server that takes the request a little at a time cannot hold the caller either.
  void Send(const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      sent += socket_->Send(bytes.data() + sent, bytes.size() - sent, WaitBefore(deadline_, timeout_));
    }
  }
  BufferedReader& Reader() { return reader_; }
  // Bytes that are in already, without a wait; `closed` once the peer has ended.
  size_t ReceiveReady(uint8_t* data, size_t capacity, bool& closed) {
    const size_t buffered = reader_.TakeBuffered(data, capacity);
    closed = false;
    return buffered > 0 ? buffered : socket_->ReceiveReady(data, capacity, closed);
  }
  // Waits within the time-out and the deadline; 0 when the peer has ended.
  size_t Receive(uint8_t* data, size_t capacity) { return Read(data, capacity); }

 private:
  size_t Read(uint8_t* data, size_t capacity) override {
    return socket_->Receive(data, capacity, WaitBefore(deadline_, timeout_));
  }

  const milliseconds timeout_;
  steady_clock::time_point deadline_;
  const std::unique_ptr<net::Transport> socket_;
  BufferedReader reader_;
};

// A multipart/x-mixed-replace reply in progress: its bytes are undone from chunking, if
// the server chunks them (ffmpeg does, with parts split across chunks), then cut into
// parts, of which only the newest complete one is kept.
struct Stream {
  Stream(std::string url, std::string boundary, bool chunked)
      : url(std::move(url)), parts(std::move(boundary)) {
    if (chunked) dechunk.emplace();
  }

  // Parts that came in; raises Exception for a broken stream.
  void Feed(const uint8_t* data, size_t size) {
    if (!dechunk) return parts.Feed(data, size);
    dechunk->Feed(data, size, [this](const uint8_t* payload, size_t length) { parts.Feed(payload, length); });
  }
  bool Ended() const { return parts.Ended() || (dechunk && dechunk->Ended()); }

  const std::string url;
  std::optional<ChunkedDecoder> dechunk;
  MultipartReader parts;
  steady_clock::time_point last_part = steady_clock::now();  // when a new part was last taken
  // Each receive is a round trip to the system (under Wine to its server as well): a
  // receive takes a good part of a picture at once.
  std::vector<uint8_t> received = std::vector<uint8_t>(256 * 1024);
};

// The stream was found ended or broken before any new part: it is opened again at once.
class StreamGone : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace

// Only the first three fields are fixed; the rest resets by these rules, and nowhere else:
//  - everything in `peer` belongs to one origin, and over https to one pin: a request to
//    another starts from an empty one (TurnTo);
//  - a stream lives on its connection, and both go together (Peer::DropConnection) when
//    the connection's place in the byte stream is unknown, when the server will close
//    it, and when the stream ends, breaks, stalls or another URL is asked for;
//  - each 401 replaces the Digest session with the challenge it brings, or none
//    (Unauthorized);
//  - the resolver forgets its answer at a failed connect (Connect);
//  - the back-off starts at a time-out and ends at any other outcome, or TryNow (Get).
struct HttpClient::State {
  State(std::string login, std::string password, HttpTimings timings, net::Resolver::Step lookup)
      : login(std::move(login)), password(std::move(password)), timings(timings), resolver(std::move(lookup)) {}

  const std::string login;
  const std::string password;
  const HttpTimings timings;
  // Kept for the client's life, whatever origin it talks to: it holds one name's answer,
  // and a numeric host never touches it.
  net::Resolver resolver;

  struct Peer {
    Peer(std::string origin, std::optional<net::Fingerprint> pin) : origin(std::move(origin)), pin(pin) {}
    void DropConnection() {
      stream.reset();
      connection.reset();
    }

    const std::string origin;  // "scheme://host:port"
    const std::optional<net::Fingerprint> pin;  // what the connection's certificate was trusted by
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Stream> stream;       // on `connection`, never without it
    std::optional<DigestSession> digest;  // answers this origin's newest challenge
  };
  std::optional<Peer> peer;

  // While a camera does not answer: when the next call may go out, how long the last
  // pause was, and the reason that every call until then fails with.
  std::optional<steady_clock::time_point> retry_at;
  milliseconds pause{0};
  std::string not_answering;

  // The note of the newest TLS connection's certificate, and whether it is still to tell.
  std::string certificate_note;
  bool note_untold = false;

  Peer& TurnTo(const std::string& origin, const std::optional<net::Fingerprint>& pin) {
    if (!peer || peer->origin != origin || peer->pin != pin) peer.emplace(origin, pin);
    return *peer;
  }
  std::optional<std::string> Fetch(const std::string& url, std::vector<uint8_t>& body);
  void Connect(const HttpUrl& url, steady_clock::time_point deadline);
  void SendRequest(const HttpUrl& url, const std::function<std::string()>& request,
                   steady_clock::time_point deadline);
  std::optional<std::string> Request(const std::string& url, std::vector<uint8_t>& body);
  [[noreturn]] void Unauthorized(const ResponseInfo& reply, const std::string& status, const std::string& user,
                                 const std::string& secret, bool sent_digest, bool sent_basic);
  std::optional<std::string> NextPart(std::vector<uint8_t>& body, steady_clock::time_point deadline,
                                      bool opening);
  std::string StartBackOff(const std::string& reason);
  void EndBackOff() {
    retry_at.reset();
    pause = milliseconds(0);
  }
};

HttpClient::HttpClient(std::string login, std::string password, HttpTimings timings, net::Resolver::Step lookup)
    : state_(std::make_unique<State>(std::move(login), std::move(password), timings, std::move(lookup))) {}

HttpClient::~HttpClient() = default;

void HttpClient::TryNow() { state_->EndBackOff(); }

std::string HttpClient::TakeNote() {
  if (!state_->note_untold) return std::string();
  state_->note_untold = false;
  return state_->certificate_note;
}

// The name lookup, the connection attempts and the TLS handshake share the connect
// time-out. A failed connect may mean the name has moved: the next connect looks it up
// again.
void HttpClient::State::Connect(const HttpUrl& url, steady_clock::time_point deadline) {
  const auto connect_deadline = steady_clock::now() + WaitBefore(deadline, timings.wait);
  const auto addresses = resolver.Resolve(url.connect_host, url.port, connect_deadline);
  // Forgets the lookup on the way out of a failure, which so travels up once: a second
  // unwinding would cost a refused tick as much again (under Wine, tens of microseconds).
  struct ForgetUnlessConnected {
    net::Resolver& resolver;
    bool connected = false;
    ~ForgetUnlessConnected() {
      if (!connected) resolver.Forget();
    }
  } forget{resolver};
  const std::string where = url.connect_host + ":" + std::to_string(url.port);
  auto socket = net::Socket::Connect(addresses, where, connect_deadline);
  forget.connected = true;  // a failed handshake or a refused certificate is no moved name
  std::unique_ptr<net::Transport> transport;
  if (url.tls) {
    auto tls = net::TlsStream::Open(std::move(socket), url.connect_host, where, url.pin, connect_deadline);
    if (tls->CertificateNote() != certificate_note) {
      certificate_note = tls->CertificateNote();
      note_untold = !certificate_note.empty();
    }
    transport = std::move(tls);
  } else {
    transport = std::move(socket);
  }
  peer->connection = std::make_unique<Connection>(std::move(transport), timings.wait, deadline);
}

// Sends the request and returns once the first reply byte is in. A kept-alive connection
// that the server closed while it was idle shows as a failed send or as an end (or
// reset) before any reply byte; the request then goes once more over a new connection.
// Nothing else is retried: a time-out, or a new connection that fails, fails the request.
// Each attempt builds its request anew: a Digest answer is never sent twice.
void HttpClient::State::SendRequest(const HttpUrl& url, const std::function<std::string()>& request,
                                    steady_clock::time_point deadline) {
  Peer& link = *peer;
  bool reused = link.connection && link.connection->Idle();
  if (!reused) link.DropConnection();  // a spoilt connection: connect anew
  for (;; reused = false) {
    if (link.connection) {
      link.connection->StartRequest(deadline);
    } else {
      Connect(url, deadline);
    }
    bool replied = false;
    try {
      link.connection->Send(request());
      replied = link.connection->Reader().WaitForData();
    } catch (const net::TimeoutError&) {
      link.DropConnection();
      throw;
    } catch (const Exception&) {
      link.DropConnection();
      if (!reused) throw;
      continue;
    }
    if (replied) return;
    link.DropConnection();
    if (!reused) throw Exception("the server closed the connection without a reply");
  }
}

std::optional<std::string> HttpClient::Get(const std::string& url, std::vector<uint8_t>& body) {
  State& state = *state_;
  if (state.retry_at && steady_clock::now() < *state.retry_at) throw net::TimeoutError(state.not_answering);
  try {
    std::optional<std::string> type = state.Fetch(url, body);
    state.EndBackOff();
    return type;
  } catch (const net::TimeoutError& silent) {
    throw net::TimeoutError(state.StartBackOff(silent.Message()));
  } catch (...) {
    state.EndBackOff();  // the camera answered, or refused: it is there
    throw;
  }
}

// 5, 10, 20 s, then 30 s at most, each from the end of the try that timed out.
std::string HttpClient::State::StartBackOff(const std::string& reason) {
  pause = pause.count() == 0 ? timings.back_off : std::min(pause * 2, timings.back_off_limit);
  retry_at = steady_clock::now() + pause;
  not_answering = reason + "; next try in " + net::WaitText(pause);
  return not_answering;
}

std::optional<std::string> HttpClient::State::Fetch(const std::string& url, std::vector<uint8_t>& body) {
  if (peer && peer->stream) {
    if (peer->stream->url == url) {
      try {
        return NextPart(body, steady_clock::now() + timings.wait, false);
      } catch (const StreamGone&) {
        // Dropped while nobody looked (a pause, a server's restart): open it again now.
      }
    }
    peer->DropConnection();
  }
  return Request(url, body);
}

std::optional<std::string> HttpClient::State::Request(const std::string& url, std::vector<uint8_t>& body) {
  body.clear();
  const HttpUrl target = ParseHttpUrl(url);
  // Credentials given to the client win; user information in the URL serves otherwise.
  const bool own_login = !login.empty();
  const std::string& user = own_login ? login : target.user;
  const std::string& secret = own_login ? password : target.password;
  // A session answers the server that challenged it, and no other; an origin that has
  // asked for Digest before is never sent the password in clear.
  Peer& link = TurnTo(digest_origins::OriginOf(target.tls ? "https" : "http", target.connect_host, target.port),
                      target.pin);
  const bool sent_digest = link.digest.has_value();
  const bool sent_basic = !sent_digest && !user.empty() && !digest_origins::Asked(link.origin);
  const auto request = [&] {
    return sent_digest ? BuildGetRequestAuthorized(target, link.digest->Authorize("GET", target.target))
                       : BuildGetRequest(target, sent_basic ? user : std::string(), secret);
  };
  const auto deadline = steady_clock::now() + timings.request_limit;
  SendRequest(target, request, deadline);

  ResponseHead head;
  std::string boundary;
  try {
    head = ReadResponseHead(link.connection->Reader());
    const ResponseInfo& reply = head.info;
    if (link.digest && !reply.authentication_info.empty()) link.digest->TakeAuthenticationInfo(reply.authentication_info);
    if (reply.status != 200 || !MultipartBoundary(reply.content_type_header, boundary)) {
      ReadResponseBody(link.connection->Reader(), head, body);
    }
  } catch (...) {
    link.DropConnection();  // the stream position is unknown now
    throw;
  }
  if (!boundary.empty()) {
    link.stream = std::make_unique<Stream>(url, std::move(boundary), head.framing == BodyFraming::kChunked);
    try {
      return NextPart(body, deadline, true);
    } catch (const StreamGone& gone) {
      throw Exception(gone.Message());  // a stream that ends before its first picture shows nothing
    }
  }
  const ResponseInfo& reply = head.info;
  // Bytes past the end of the reply would be read as the start of the next one.
  if (!reply.reusable || link.connection->Reader().Buffered() > 0) link.DropConnection();

  const std::string status = std::to_string(reply.status) + (reply.reason.empty() ? "" : " " + reply.reason);
  // A 401 fails the request whatever else it carries; its challenge serves the next one.
  if (reply.status == 401) Unauthorized(reply, status, user, secret, sent_digest, sent_basic);
  if ((reply.status >= 300 && reply.status <= 399 && reply.status != 304) || reply.has_location) {
    throw Exception(reply.has_location ? std::to_string(reply.status) + " to " + UrlForDisplay(reply.location) +
                                             "; redirects are not followed"
                                       : status + "; redirects are not followed");
  }
  if (reply.status < 200 || reply.status > 299) throw Exception(status);
  return reply.content_type;
}

// What a 401 tells (RFC 9110 section 11.6.1, RFC 7616 section 3.3); the request is not
// repeated now, the challenge serves the next one.
void HttpClient::State::Unauthorized(const ResponseInfo& reply, const std::string& status, const std::string& user,
                                     const std::string& secret, bool sent_digest, bool sent_basic) {
  const std::vector<AuthChallenge> challenges = ParseChallenges(reply.authenticate);
  bool names_digest = false;
  for (const AuthChallenge& challenge : challenges) names_digest = names_digest || challenge.scheme == "digest";
  // Once the server has asked for Digest, the password no longer travels in clear.
  if (names_digest) digest_origins::Remember(peer->origin);

  // Every later request answers the newest challenge; a stale nonce (RFC 7616 section
  // 3.3: the credentials were right) is just one of those.
  const std::optional<DigestChallenge> offered = ChooseDigestChallenge(challenges);
  std::optional<DigestSession>& digest = peer->digest;
  digest.reset();
  if (offered) {
    if (user.empty()) throw Exception(status + "; the camera asks for Digest authentication and no user name is set");
    digest.emplace(*offered, user, secret, AnsiToUtf8);
    if (sent_digest && offered->stale) {
      throw Exception(status + "; the camera's nonce went stale, the next request answers its new one");
    }
    throw Exception(status + (sent_digest ? "; the camera refused the user name or password"
                                          : "; the camera asks for Digest authentication"));
  }
  if (names_digest) {
    const std::string algorithm = UnknownDigestAlgorithm(challenges);
    throw Exception(status + "; the camera asks for Digest authentication in a form this control does not speak" +
                    (algorithm.empty() ? std::string() : " (algorithm " + PrintableAscii(algorithm, 40) + ")"));
  }
  if (sent_basic) throw Exception(status + "; the camera refused the user name or password");
  throw Exception(status + (user.empty() ? "; the camera asks for a user name and password" : ""));
}

// The newest complete part of what has come in already, taken without a wait. Only the
// call that opens the stream (`opening`) waits, within the time-out, for its first part;
// any later call that finds none keeps what is shown and answers nothing, unless the
// stream has brought no new part for the stall time. A part that completed before the
// stream broke is still shown, and the stream closed.
std::optional<std::string> HttpClient::State::NextPart(std::vector<uint8_t>& body, steady_clock::time_point deadline,
                                                       bool opening) {
  Peer& link = *peer;
  Stream& current = *link.stream;
  Connection& connection = *link.connection;
  connection.StartRequest(deadline);
  std::string type;
  try {
    bool closed = false;
    std::optional<Exception> broken;
    // False once the stream has broken; a part completed before that stays to be taken.
    const auto feed = [&](size_t got) {
      try {
        current.Feed(current.received.data(), got);
      } catch (const Exception& error) {
        broken = error;
      }
      return !broken;
    };
    // What is in now, bounded so that a peer that sends without end cannot hold the call.
    for (size_t taken = 0; !closed && !current.Ended() && taken < current.received.size() * 64;) {
      size_t got = 0;
      try {
        got = connection.ReceiveReady(current.received.data(), current.received.size(), closed);
      } catch (const Exception&) {
        closed = true;  // a reset ends the stream as a close does; what came whole still shows
      }
      if (got == 0 || !feed(got)) break;
      taken += got;
    }
    if (!current.parts.HasNewPart()) {
      if (broken) throw *broken;
      if (closed || current.Ended()) throw StreamGone("the stream ended");
      if (!opening) {
        if (steady_clock::now() - current.last_part < timings.stall) return std::nullopt;
        throw net::TimeoutError("stream stalled: no new picture within " + net::WaitText(timings.stall));
      }
      while (!current.parts.HasNewPart()) {
        const size_t got = connection.Receive(current.received.data(), current.received.size());
        if (got == 0) throw Exception("the stream ended");
        if (!feed(got) && !current.parts.HasNewPart()) throw *broken;
        if (!current.parts.HasNewPart() && current.Ended()) throw Exception("the stream ended");
      }
    }
    current.parts.TakeNewest(body, &type);
    current.last_part = steady_clock::now();
    if (closed || broken || current.Ended()) link.DropConnection();  // shown now; the next call opens it again
  } catch (const net::TimeoutError&) {
    link.DropConnection();
    if (!opening) throw;
    throw net::TimeoutError("no picture on the stream within " + net::WaitText(timings.wait));
  } catch (...) {
    link.DropConnection();
    throw;
  }
  return MediaType(type);
}

}  // namespace shotfeed
