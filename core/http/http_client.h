// HTTP/1.1 client of the snapshot source: one GET per tick, preemptive Basic
// authorization until the server asks for Digest, redirects never followed, the
// connection kept between requests when the server allows it. A reply that is a
// multipart/x-mixed-replace stream (MJPEG) stays open across calls, and each call takes
// its newest complete part.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/net/resolver.h"

namespace shotfeed {

class HttpClient {
 public:
  // The credentials are copied now; they go out with every request when login is set.
  // Connecting and every wait for reply bytes end after `timeout`, and a whole request
  // after `request_limit`, so a server that sends a byte now and then cannot hold the
  // caller's thread for good.
  // Names are looked up with `lookup` (tests put a stand-in there), bounded by the
  // connect time-out; the answer is kept for the client's life and asked for again only
  // after a failed connect.
  HttpClient(std::string login, std::string password,
             std::chrono::milliseconds timeout = std::chrono::seconds(5),
             std::chrono::milliseconds request_limit = std::chrono::seconds(30),
             net::Resolver::Step lookup = net::socket_shim::Resolve);
  ~HttpClient();  // closes any open connection and stream
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET `url` and leave exactly one picture's bytes in `body`: the reply's body, or from
  // a stream the newest part that is complete (waiting up to `timeout` for one only
  // when none has come since the last call). Answers the media type the server gave
  // them, lower-case. Raises Exception, with a message fit to tell the user why, for
  // every reply that is not a picture reply (status outside 200..299, a redirect) and
  // for every network failure or time-out; `body` may then hold anything.
  //
  // A 401 with a Digest challenge fails this call and is kept: every later request
  // answers it, with the next nonce count and a fresh client nonce, and Basic
  // credentials are never sent again.
  std::string Get(const std::string& url, std::vector<uint8_t>& body);

  // True while a stream's connection is open.
  bool Streaming() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace shotfeed
