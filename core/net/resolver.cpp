#include "core/net/resolver.h"

#include <utility>

#include "core/exception.h"
#include "core/net/socket.h"

namespace shotfeed::net {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Shared by the caller and the lookup's thread, so whichever ends last frees it. The
// thread writes the outcome, then raises `done`; nobody reads the outcome before that.
struct Resolver::Lookup {
  socket_shim::Signal done;
  std::vector<socket_shim::Address> addresses;
  std::string error;  // empty when the name resolved
};

Resolver::Resolver(Step step) : step_(std::move(step)) {}

Resolver::~Resolver() = default;

std::vector<socket_shim::Address> Resolver::Resolve(const std::string& host, uint16_t port,
                                                    steady_clock::time_point deadline) {
  std::vector<socket_shim::Address> addresses;
  if (socket_shim::ResolveNumeric(host, port, addresses)) return addresses;

  if (host != host_ || port != port_) Forget();
  if (!lookup_) {
    auto lookup = std::make_shared<Lookup>();
    socket_shim::RunDetached([lookup, step = step_, host, port] {
      try {
        lookup->addresses = step(host, port);
      } catch (const std::exception& error) {
        lookup->error = std::string("cannot resolve ") + host + ": " + error.what();
      } catch (...) {
        lookup->error = "cannot resolve " + host;
      }
      lookup->done.Raise();
    });
    lookup_ = std::move(lookup);
    host_ = host;
    port_ = port;
  }
  const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
  if (!lookup_->done.WaitFor(left.count() > 0 ? left : milliseconds(0))) {
    throw TimeoutError("looking up " + host + " timed out");
  }
  if (!lookup_->error.empty()) {
    const std::string error = lookup_->error;
    Forget();
    throw Exception(error);
  }
  return lookup_->addresses;
}

void Resolver::Forget() { lookup_.reset(); }

}  // namespace shotfeed::net
