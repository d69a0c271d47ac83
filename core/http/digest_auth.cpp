/*
 * Turns a server's Digest challenge into the Authorization value of each request.
 * ChooseDigestChallenge reads every parsed challenge through ReadDigestChallenge and keeps the
 * strongest, which a DigestSession then holds together with the login and password. Each Authorize
 * call advances the nonce count, draws a client nonce and builds both the hashes and the header
 * from the same values. TakeAuthenticationInfo may swap the nonce between requests, so a session's
 * calls must follow the order of its requests and replies; nothing here locks.
 */
#include "core/http/digest_auth.h"

#include <cstdio>

#include "core/exception.h"
#include "core/text/ascii.h"

namespace shotfeed {

namespace {

using crypto::HashAlgorithm;

constexpr std::size_t kClientNonceBytes = 16;

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    // The cast matters where char is signed: there a byte of 0x80 or more would be negative and
    // pass the test.
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool HasControl(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Tab is let through because a quoted string may hold it. Bytes from 0x80 up are not controls
    // here; IsAscii finds those.
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return true;
  }
  return false;
}

// A quoted-string that reads back as `value`: backslash before '"' and '\'.
std::string Quoted(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// ext-value of RFC 8187: UTF-8'' and every byte outside attr-char percent-encoded.
std::string ExtendedValue(std::string_view utf8) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "UTF-8''";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsAsciiAlpha(c) || IsAsciiDigit(c) || (byte != 0 && std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      // Works byte by byte, so a character of several UTF-8 bytes gives several escapes: C3 A9
      // becomes %C3%A9.
      out.push_back(kDigits[byte >> 4]);
      out.push_back(kDigits[byte & 15]);
    }
  }
  return out;
}

// Which qop values the list offers; the list is a quoted, comma-separated set of tokens.
void ReadQopOptions(std::string_view list, bool& auth, bool& auth_int) {
  for (;;) {
    const size_t comma = list.find(',');
    const std::string_view option = TrimBlanks(list.substr(0, comma));
    // The flags are only ever set, never cleared, so the caller starts them at false. Tokens other
    // than these two are passed over, and a list such as "auth, auth-int" sets both.
    if (AsciiEqualsIgnoreCase(option, "auth")) auth = true;
    if (AsciiEqualsIgnoreCase(option, "auth-int")) auth_int = true;
    if (comma == std::string_view::npos) return;
    list.remove_prefix(comma + 1);
  }
}

// The algorithm parameter's value: MD5, MD5-sess, SHA-256 or SHA-256-sess.
bool ReadAlgorithm(std::string_view name, DigestChallenge& digest) {
  std::string_view family = name;
  digest.session = false;
  const std::string_view sess = "-sess";
  // Cuts the suffix first, so that one comparison per hash covers both variants: "md5-SESS" gives
  // session true and the family "md5".
  if (family.size() > sess.size() && AsciiEqualsIgnoreCase(family.substr(family.size() - sess.size()), sess)) {
    digest.session = true;
    family.remove_suffix(sess.size());
  }
  if (AsciiEqualsIgnoreCase(family, "MD5")) {
    digest.hash = HashAlgorithm::kMd5;
  } else if (AsciiEqualsIgnoreCase(family, "SHA-256")) {
    digest.hash = HashAlgorithm::kSha256;
  } else {
    return false;
  }
  return true;
}

// Gives the standard spelling, whatever letter case the challenge used.
const char* AlgorithmName(const DigestChallenge& digest) {
  if (digest.hash == HashAlgorithm::kSha256) return digest.session ? "SHA-256-sess" : "SHA-256";
  return digest.session ? "MD5-sess" : "MD5";
}

// Ranks by the hash alone; a "-sess" variant counts the same as its plain form.
int Strength(const DigestChallenge& digest) { return digest.hash == HashAlgorithm::kSha256 ? 1 : 0; }

}  // namespace

bool ReadDigestChallenge(const AuthChallenge& challenge, DigestChallenge& digest) {
  if (challenge.scheme != "digest") return false;
  // Starts from the defaults, so nothing of an earlier challenge stays in a reused `digest`. After
  // a false return it may be partly filled and must not be used.
  digest = DigestChallenge();
  const std::string* realm = challenge.Param("realm");
  const std::string* nonce = challenge.Param("nonce");
  // An empty realm is accepted as long as the parameter is there; an empty nonce is not.
  if (realm == nullptr || nonce == nullptr || nonce->empty()) return false;
  digest.realm = *realm;
  digest.nonce = *nonce;
  if (const std::string* algorithm = challenge.Param("algorithm")) {
    if (!ReadAlgorithm(*algorithm, digest)) return false;
    digest.algorithm_named = true;
  }
  if (const std::string* qop = challenge.Param("qop")) {
    bool auth = false;
    bool auth_int = false;
    ReadQopOptions(*qop, auth, auth_int);
    // A missing qop leaves kNone, which selects the older response without counts. A qop that
    // offers only unknown values must be refused instead, as the server did not offer that older
    // form.
    if (!auth && !auth_int) return false;
    digest.qop = auth ? DigestChallenge::Qop::kAuth : DigestChallenge::Qop::kAuthInt;
  }
  if (const std::string* opaque = challenge.Param("opaque")) digest.opaque = *opaque;
  if (const std::string* stale = challenge.Param("stale")) digest.stale = AsciiEqualsIgnoreCase(*stale, "true");
  if (const std::string* userhash = challenge.Param("userhash")) {
    digest.userhash = AsciiEqualsIgnoreCase(*userhash, "true");
  }
  if (const std::string* charset = challenge.Param("charset")) digest.utf8 = AsciiEqualsIgnoreCase(*charset, "UTF-8");
  return true;
}

std::optional<DigestChallenge> ChooseDigestChallenge(const std::vector<AuthChallenge>& challenges) {
  std::optional<DigestChallenge> best;
  for (const AuthChallenge& challenge : challenges) {
    DigestChallenge digest;
    if (!ReadDigestChallenge(challenge, digest)) continue;
    // Strictly greater, so the first of two equally strong challenges stays.
    if (!best || Strength(digest) > Strength(*best)) best = std::move(digest);
  }
  return best;
}

std::string UnknownDigestAlgorithm(const std::vector<AuthChallenge>& challenges) {
  for (const AuthChallenge& challenge : challenges) {
    if (challenge.scheme != "digest") continue;
    DigestChallenge digest;
    const std::string* algorithm = challenge.Param("algorithm");
    // A challenge without the parameter is not reported, since it means MD5. `digest` is only
    // scratch space here.
    if (algorithm != nullptr && !ReadAlgorithm(*algorithm, digest)) return *algorithm;
  }
  return std::string();
}

// The initialisers read `challenge_`, not the moved-from parameter. That works because
// `challenge_` is declared before the other members and so is set first; moving its declaration
// below them would break this.
DigestSession::DigestSession(DigestChallenge challenge, std::string login, std::string password,
                             const std::function<std::string(const std::string&)>& to_utf8,
                             NonceSource client_nonce)
    : challenge_(std::move(challenge)),
      login_(challenge_.utf8 ? to_utf8(login) : std::move(login)),
      password_(challenge_.utf8 ? to_utf8(password) : std::move(password)),
      client_nonce_(std::move(client_nonce)) {}

std::string DigestSession::RandomNonce() {
  std::uint8_t random[kClientNonceBytes];
  crypto::RandomBytes(random, sizeof random);
  return crypto::Hex(random, sizeof random);
}

void DigestSession::TakeAuthenticationInfo(std::string_view value) {
  for (const AuthParam& param : ParseAuthParams(value)) {
    if (param.name == "nextnonce" && !param.value.empty()) {
      challenge_.nonce = param.value;
      // The count belongs to a nonce, so it restarts with the new one and the next request sends
      // 00000001. Changing one without the other would give the server a count that does not fit
      // its nonce.
      nonce_count_ = 0;
    }
  }
}

std::string DigestSession::Authorize(std::string_view method, std::string_view uri) {
  const HashAlgorithm hash = challenge_.hash;
  const auto H = [hash](std::string_view text) { return crypto::HexDigest(hash, text); };
  const std::string& realm = challenge_.realm;
  const std::string& nonce = challenge_.nonce;
  const bool qop = challenge_.qop != DigestChallenge::Qop::kNone;

  // The count restarts with every nonce and wraps after 2^32 requests, as it must stay
  // eight hex digits (RFC 7616 section 3.4).
  char nc[9];
  // Incremented before use, so the first request of a nonce sends 00000001; the ninth char of `nc`
  // is for the terminating null.
  std::snprintf(nc, sizeof nc, "%08x", static_cast<unsigned>(++nonce_count_));
  // Drawn once per call: A1, the response and the header must all carry the same value, or the
  // server computes another hash.
  const std::string cnonce = client_nonce_();

  // RFC 7616 section 3.4.2: A1, with the nonces for the "-sess" variants.
  std::string ha1 = H(login_ + ":" + realm + ":" + password_);
  // Hashes the hex text of the first digest, not its raw bytes. It is worked out anew for each
  // request, since the client nonce changes every time.
  if (challenge_.session) ha1 = H(ha1 + ":" + nonce + ":" + cnonce);
  // Section 3.4.3: A2; auth-int adds the hash of the body, which a GET does not have.
  const bool auth_int = challenge_.qop == DigestChallenge::Qop::kAuthInt;
  // `uri` must be the target exactly as the request line sends it, as the server hashes it too;
  // the same text goes into the uri parameter below.
  std::string a2 = std::string(method) + ":" + std::string(uri);
  if (auth_int) a2 += ":" + H("");
  const std::string ha2 = H(a2);
  const std::string response =
      qop ? H(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + (auth_int ? "auth-int" : "auth") + ":" + ha2)
          : H(ha1 + ":" + nonce + ":" + ha2);

  std::string header = "Digest ";
  // Section 3.4.4: the user name as a quoted string, hashed when the server asks for it,
  // and in the extended form when a quoted string cannot carry it.
  if (challenge_.userhash) {
    // Only the name sent is hashed; A1 above is built from the plain login either way.
    header += "username=" + Quoted(H(login_ + ":" + realm));
  } else if (challenge_.utf8 && (HasControl(login_) || !IsAscii(login_))) {
    header += "username*=" + ExtendedValue(login_);
  } else if (HasControl(login_)) {
    // Neither form can carry such a name here: a quoted string may not hold the character, and the
    // extended form needs a challenge with charset=UTF-8.
    throw Exception("the user name holds a control character, which Digest can carry only in UTF-8");
  } else {
    // Without charset=UTF-8, bytes from 0x80 up go out as the control holds them, the same bytes
    // that were hashed into A1.
    header += "username=" + Quoted(login_);
  }
  header += ", realm=" + Quoted(realm);
  header += ", uri=" + Quoted(uri);
  // Sent only when the challenge named one, so a server that knows no algorithm parameter does not
  // get one back.
  if (challenge_.algorithm_named) header += std::string(", algorithm=") + AlgorithmName(challenge_);
  header += ", nonce=" + Quoted(nonce);
  if (qop) header += std::string(", nc=") + nc;
  if (qop || challenge_.session) header += ", cnonce=" + Quoted(cnonce);  // "-sess" hashes it into A1
  if (qop) header += auth_int ? ", qop=auth-int" : ", qop=auth";
  header += ", response=" + Quoted(response);
  // Goes back unchanged, and even when empty: the optional tells an empty value from a missing
  // one.
  if (challenge_.opaque) header += ", opaque=" + Quoted(*challenge_.opaque);
  if (challenge_.userhash) header += ", userhash=true";
  return header;
}

}  // namespace shotfeed
