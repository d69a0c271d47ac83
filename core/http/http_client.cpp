#include "core/http/http_client.h"

#include "core/exception.h"
#include "core/http/byte_reader.h"
#include "core/http/request.h"
#include "core/http/response.h"
#include "core/http/url.h"
#include "core/net/resolver.h"
#include "core/net/socket.h"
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

// An open connection with the reader over it, for one host and port. Every wait ends
// after the time-out or at the deadline of the request in progress, whichever is first.
class Connection : private ByteStream {
 public:
  Connection(const HttpUrl& url, std::unique_ptr<net::Socket> socket, milliseconds timeout,
             steady_clock::time_point deadline)
      : host_(AsciiLower(url.connect_host)),
        port_(url.port),
        timeout_(timeout),
        deadline_(deadline),
        socket_(std::move(socket)),
        reader_(*this) {}

  bool Serves(const HttpUrl& url) const { return port_ == url.port && host_ == AsciiLower(url.connect_host); }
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

 private:
  size_t Read(uint8_t* data, size_t capacity) override {
    return socket_->Receive(data, capacity, WaitBefore(deadline_, timeout_));
  }

  const std::string host_;
  const uint16_t port_;
  const milliseconds timeout_;
  steady_clock::time_point deadline_;
  const std::unique_ptr<net::Socket> socket_;
  BufferedReader reader_;
};

}  // namespace

struct HttpClient::State {
  std::string login;
  std::string password;
  milliseconds timeout;
  milliseconds request_limit;
  net::Resolver resolver;
  std::unique_ptr<Connection> connection;

  void Connect(const HttpUrl& url, steady_clock::time_point deadline);
  void SendRequest(const HttpUrl& url, const std::string& request, steady_clock::time_point deadline);
};

HttpClient::HttpClient(std::string login, std::string password, milliseconds timeout,
                       milliseconds request_limit, net::Resolver::Step lookup)
    : state_(new State{std::move(login), std::move(password), timeout, request_limit,
                       net::Resolver(std::move(lookup)), nullptr}) {}

HttpClient::~HttpClient() = default;

// The name lookup and the connection attempts share the connect time-out. A failed
// connect may mean the name has moved: the next connect looks it up again.
void HttpClient::State::Connect(const HttpUrl& url, steady_clock::time_point deadline) {
  const auto connect_deadline = steady_clock::now() + WaitBefore(deadline, timeout);
  const auto addresses = resolver.Resolve(url.connect_host, url.port, connect_deadline);
  try {
    const std::string where = url.connect_host + ":" + std::to_string(url.port);
    auto socket = net::Socket::Connect(addresses, where, connect_deadline);
    connection = std::make_unique<Connection>(url, std::move(socket), timeout, deadline);
  } catch (const Exception&) {
    resolver.Forget();
    throw;
  }
}

// Sends the request and returns once the first reply byte is in. A kept-alive connection
// that the server closed while it was idle shows as a failed send or as an end (or
// reset) before any reply byte; the request then goes once more over a new connection.
// Nothing else is retried: a time-out, or a new connection that fails, fails the request.
void HttpClient::State::SendRequest(const HttpUrl& url, const std::string& request,
                                    steady_clock::time_point deadline) {
  bool reused = connection && connection->Serves(url) && connection->Idle();
  if (!reused) connection.reset();  // another host or port, or a spoilt connection: connect anew
  for (;; reused = false) {
    if (connection) {
      connection->StartRequest(deadline);
    } else {
      Connect(url, deadline);
    }
    bool replied = false;
    try {
      connection->Send(request);
      replied = connection->Reader().WaitForData();
    } catch (const net::TimeoutError&) {
      connection.reset();
      throw;
    } catch (const Exception&) {
      connection.reset();
      if (!reused) throw;
      continue;
    }
    if (replied) return;
    connection.reset();
    if (!reused) throw Exception("the server closed the connection without a reply");
  }
}

void HttpClient::Get(const std::string& url, std::vector<uint8_t>& body) {
  body.clear();
  const HttpUrl target = ParseHttpUrl(url);
  // Credentials given to the client win; user information in the URL serves otherwise.
  const bool own_login = !state_->login.empty();
  const std::string request = BuildGetRequest(target, own_login ? state_->login : target.user,
                                              own_login ? state_->password : target.password);
  state_->SendRequest(target, request, steady_clock::now() + state_->request_limit);

  ResponseInfo reply;
  try {
    reply = ReadResponse(state_->connection->Reader(), body);
  } catch (...) {
    state_->connection.reset();  // the stream position is unknown now
    throw;
  }
  // Bytes past the end of the reply would be read as the start of the next one.
  if (!reply.reusable || state_->connection->Reader().Buffered() > 0) state_->connection.reset();

  const std::string status = std::to_string(reply.status);
  if ((reply.status >= 300 && reply.status <= 399 && reply.status != 304) || reply.has_location) {
    throw Exception("redirect not followed (status " + status + ")");
  }
  if (reply.status < 200 || reply.status > 299) throw Exception("server answered with status " + status);
}

}  // namespace shotfeed
