// HTTP/1.1 client of the snapshot source: one GET per tick, preemptive Basic
// authorization, redirects never followed, the connection kept between requests when
// the server allows it.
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
  ~HttpClient();  // closes any open connection
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // GET `url` and leave exactly the reply's body in `body`. Raises Exception for every
  // reply that is not a picture reply (status outside 200..299, a redirect) and for
  // every network failure or time-out; `body` may then hold anything.
  void Get(const std::string& url, std::vector<uint8_t>& body);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace shotfeed
