// The origins that have asked this process for Digest authentication. Every client
// (each Connect and setter makes one) looks here before it sends Basic, so a password
// that a camera wants hashed never again goes to it in clear, whatever came between.
#pragma once

#include <string>

namespace shotfeed::digest_origins {

// "scheme://host:port", host in lower case: what a challenge holds for.
std::string OriginOf(const std::string& scheme, const std::string& host, unsigned port);

// Notes that `origin` asked for Digest. The table is small: past its size the origin
// used least recently is forgotten.
void Remember(const std::string& origin);

// True when `origin` has asked for Digest; counts as a use.
bool Asked(const std::string& origin);

// How many origins the table holds at most.
constexpr size_t kCapacity = 256;

}  // namespace shotfeed::digest_origins
