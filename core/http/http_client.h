// HTTP/1.1 client of the snapshot source: one GET per tick, preemptive Basic
// authorization until the server asks for Digest, redirects never followed, the
// connection kept between requests when the server allows it. A reply that is a
// multipart/x-mixed-replace stream (MJPEG) stays open across calls, and each call takes
// its newest complete part.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/net/resolver.h"

namespace shotfeed {

// How long the client waits, and how long it leaves alone a camera that did not answer.
struct HttpTimings {
  // Connecting, and every wait for reply bytes.
  std::chrono::milliseconds wait = std::chrono::seconds(5);
  // A whole request, so a server that sends a byte now and then cannot hold the caller.
  std::chrono::milliseconds request_limit = std::chrono::seconds(30);
  // An open stream that brings no new part for this long has stalled: it is closed.
  std::chrono::milliseconds stall = std::chrono::seconds(10);
  // After a time-out the camera is left alone this long, twice as long after each
  // further time-out in a row, up to `back_off_limit`.
  std::chrono::milliseconds back_off = std::chrono::seconds(5);
  std::chrono::milliseconds back_off_limit = std::chrono::seconds(30);
};

class HttpClient {
 public:
  // The credentials are copied now. Basic goes out with every request when login is set
  // (without one, user information in the URL serves), except to an origin that has
  // asked this process for Digest (see Get).
  // Names are looked up with `lookup` (tests put a stand-in there), bounded by the
  // connect time-out; the answer is kept for the client's life and asked for again only
  // after a failed connect.
  HttpClient(std::string login, std::string password, HttpTimings timings = HttpTimings(),
             net::Resolver::Step lookup = net::socket_shim::Resolve);
  ~HttpClient();  // closes any open connection and stream
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET `url` and leave exactly one picture's bytes in `body`: the reply's body, or from
  // a stream the newest part that is complete. Answers the media type the server gave
  // them, lower-case.
  //
  // An open stream is never waited for: when no part has completed since the last call,
  // the call answers nothing at once and leaves `body` as it was. The call that opens a
  // stream waits, within the time-outs, for its head and its first part. A stream that
  // brings no new part for `stall` is closed, and that call fails as a time-out.
  //
  // Raises Exception, with a message fit to tell the user why, for every reply that is
  // not a picture reply (status outside 200..299, a redirect) and for every network
  // failure; `body` may then hold anything. A time-out raises net::TimeoutError and
  // starts a back-off: until it has passed, calls raise the same error at once without
  // touching the network. Any other outcome of a call that went out ends it.
  //
  // A 401 with a Digest challenge fails this call and is kept: every later request to
  // that origin answers it, with the next nonce count and a fresh client nonce. Once an
  // origin has asked for Digest, no client of this process sends it Basic credentials
  // again: a client without its challenge asks without credentials, and the 401 that
  // follows gives it one.
  std::optional<std::string> Get(const std::string& url, std::vector<uint8_t>& body);

  // Ends a back-off: the next call goes out.
  void TryNow();

  // What the user should be told although the calls work: a certificate accepted by its
  // pin while its dates do not hold. Each such note is answered once (until the camera's
  // certificate changes); empty when there is nothing new to tell.
  std::string TakeNote();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace shotfeed
