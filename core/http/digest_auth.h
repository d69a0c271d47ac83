// HTTP Digest authentication (RFC 7616; RFC 2617 and RFC 2069 servers too): the
// challenge a client can answer, and the Authorization values it answers with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/crypto/hash.h"
#include "core/http/auth_challenge.h"

namespace shotfeed {

struct DigestChallenge {
  crypto::HashAlgorithm hash = crypto::HashAlgorithm::kMd5;
  bool session = false;          // "-sess": the client nonce goes into A1
  bool algorithm_named = false;  // the challenge had an algorithm parameter
  enum class Qop { kNone, kAuth, kAuthInt } qop = Qop::kNone;
  std::string realm;
  std::string nonce;
  std::optional<std::string> opaque;
  bool stale = false;
  bool userhash = false;
  bool utf8 = false;  // charset=UTF-8: user name and password go as UTF-8
};

// Reads one Digest challenge: false when it is not Digest, lacks a realm or a nonce, or
// asks for an algorithm or only for qop values this client does not speak.
bool ReadDigestChallenge(const AuthChallenge& challenge, DigestChallenge& digest);

// The strongest Digest challenge among `challenges` that this client can answer (SHA-256
// before MD5, the first of equals); nothing when there is none.
std::optional<DigestChallenge> ChooseDigestChallenge(const std::vector<AuthChallenge>& challenges);

// The name of a Digest challenge's algorithm parameter that this client cannot answer, for
// telling the user why; empty when every Digest challenge names one it knows.
std::string UnknownDigestAlgorithm(const std::vector<AuthChallenge>& challenges);

// Answers the requests of one source after the server's Digest challenge: every request
// goes with a fresh client nonce and the next nonce count.
class DigestSession {
 public:
  // A client nonce: by default 128 bits from the platform's random source, in hex.
  using NonceSource = std::function<std::string()>;
  static std::string RandomNonce();

  // `login` and `password` are the bytes the control holds; `to_utf8` converts them
  // when the challenge asks for UTF-8.
  DigestSession(DigestChallenge challenge, std::string login, std::string password,
                const std::function<std::string(const std::string&)>& to_utf8,
                NonceSource client_nonce = RandomNonce);

  // The value of the Authorization header of the next request, "Digest ...". An empty
  // body is hashed for qop auth-int: a GET carries none.
  std::string Authorize(std::string_view method, std::string_view uri);

  // An Authentication-Info value of a reply: its nextnonce, if any, serves the next
  // request (RFC 7616 section 3.5).
  void TakeAuthenticationInfo(std::string_view value);

 private:
  DigestChallenge challenge_;
  std::string login_;
  std::string password_;
  NonceSource client_nonce_;
  std::uint32_t nonce_count_ = 0;
};

}  // namespace shotfeed
