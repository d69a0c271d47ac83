#include "core/net/resolver.h"

#include <map>
#include <memory>
#include <string>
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

namespace {

// The lookups in progress in the process, by name and port. While a name server hangs,
// each client made meanwhile (every Connect and setter makes one) waits for the lookup
// already running instead of starting another thread; a finished lookup leaves the table,
// so the next client asks afresh.
struct LookupsInProgress {
  socket_shim::Mutex mutex;
  std::map<std::string, std::weak_ptr<Resolver::Lookup>> by_name;
};

// Never destroyed: a lookup's thread may finish after the module's statics are gone.
LookupsInProgress& InProgress() {
  static LookupsInProgress* const table = new LookupsInProgress;
  return *table;
}

void LeaveTable(const std::string& key, const std::shared_ptr<Resolver::Lookup>& lookup) noexcept {
  LookupsInProgress& table = InProgress();
  const socket_shim::Held held(table.mutex);
  const auto found = table.by_name.find(key);
  if (found != table.by_name.end() && found->second.lock() == lookup) table.by_name.erase(found);
}

}  // namespace

Resolver::Resolver(Step step) : step_(std::move(step)) {}

Resolver::~Resolver() = default;

std::vector<socket_shim::Address> Resolver::Resolve(const std::string& host, uint16_t port,
                                                    steady_clock::time_point deadline) {
  std::vector<socket_shim::Address> addresses;
  if (socket_shim::ResolveNumeric(host, port, addresses)) return addresses;

  if (host != host_ || port != port_) Forget();
  if (!lookup_) {
    const std::string key = host + ":" + std::to_string(port);
    std::shared_ptr<Lookup> lookup;
    bool started_here = false;
    {
      LookupsInProgress& table = InProgress();
      const socket_shim::Held held(table.mutex);
      auto& running = table.by_name[key];
      lookup = running.lock();
      if (!lookup) {
        lookup = std::make_shared<Lookup>();
        running = lookup;
        started_here = true;
      }
    }
    if (started_here) {
      try {
        socket_shim::RunDetached([lookup, step = step_, host, port, key] {
          try {
            lookup->addresses = step(host, port);
          } catch (const std::exception& error) {
            lookup->error = std::string("cannot resolve ") + host + ": " + error.what();
          } catch (...) {
            lookup->error = "cannot resolve " + host;
          }
          LeaveTable(key, lookup);
          lookup->done.Raise();
        });
      } catch (...) {
        LeaveTable(key, lookup);
        throw;
      }
    }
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
