// The TLS engine natively, on GnuTLS. Beside the system's roots, tests give a file of
// their own roots; the product never does.
#pragma once

#include <memory>
#include <string>

#include "core/net/tls_engine.h"

namespace shotfeed::net {

// `roots_file` (PEM) empty: the system's trusted roots.
std::unique_ptr<TlsEngine> MakeGnutlsEngine(const std::string& host, bool host_is_address,
                                            const std::string& roots_file);

}  // namespace shotfeed::net
