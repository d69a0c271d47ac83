// Name lookups with a bound. A resolver that hangs (an unreachable name server) would
// hold the caller's thread for its own minutes-long retries, so a name is looked up on
// a thread of its own and the caller waits for it only until its deadline. The answer
// is kept: the next call takes it, or waits again for the lookup still in progress,
// and only Forget (after a failed connect) makes the name be looked up anew.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/net/socket_shim.h"

namespace shotfeed::net {

class Resolver {
 public:
  // Looks a name up; may block for as long as it likes, and raises Exception when the
  // name does not resolve.
  using Step = std::function<std::vector<socket_shim::Address>(const std::string& host, uint16_t port)>;

  explicit Resolver(Step step = socket_shim::Resolve);
  // Never waits: a lookup in progress finishes on its own thread and then ends.
  ~Resolver();
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // The addresses of `host`: a numeric address at once; else the kept answer for this
  // host and port, or the lookup in progress for them (this resolver's, or another's in
  // the process: one lookup at a time per name and port), or a new one, waited for until
  // `deadline`. Raises TimeoutError when the deadline passes first (the lookup goes on,
  // and a later call takes its answer), and Exception when the name does not resolve
  // (the next call looks it up again).
  std::vector<socket_shim::Address> Resolve(const std::string& host, uint16_t port,
                                            std::chrono::steady_clock::time_point deadline);

  // Drops the kept answer, so the next call looks the name up again.
  void Forget();

  // One name's lookup: in progress, or finished with its answer.
  struct Lookup;

 private:
  Step step_;
  std::string host_;
  uint16_t port_ = 0;
  std::shared_ptr<Lookup> lookup_;  // in progress, or finished with the kept answer
};

}  // namespace shotfeed::net
