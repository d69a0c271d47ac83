#include "core/http/digest_origins.h"

#include <algorithm>
#include <list>

#include "core/net/socket_shim.h"
#include "core/text/ascii.h"

namespace shotfeed::digest_origins {

namespace {

// Clients of controls in other apartments may ask at the same time. The newest use
// stands first.
struct Table {
  net::socket_shim::Mutex mutex;
  std::list<std::string> origins;
};

Table& TheTable() {
  static Table table;
  return table;
}

// Moves `origin` to the front when it is there; true if it was.
bool Touch(Table& table, const std::string& origin) {
  const auto found = std::find(table.origins.begin(), table.origins.end(), origin);
  if (found == table.origins.end()) return false;
  table.origins.splice(table.origins.begin(), table.origins, found);
  return true;
}

}  // namespace

std::string OriginOf(const std::string& scheme, const std::string& host, unsigned port) {
  return AsciiLower(scheme) + "://" + AsciiLower(host) + ":" + std::to_string(port);
}

void Remember(const std::string& origin) {
  Table& table = TheTable();
  const net::socket_shim::Held held(table.mutex);
  if (Touch(table, origin)) return;
  table.origins.push_front(origin);
  if (table.origins.size() > kCapacity) table.origins.pop_back();
}

bool Asked(const std::string& origin) {
  Table& table = TheTable();
  const net::socket_shim::Held held(table.mutex);
  return Touch(table, origin);
}

}  // namespace shotfeed::digest_origins
