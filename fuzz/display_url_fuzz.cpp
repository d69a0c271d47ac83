// No password shows in a reason line. The input is a URL's pieces, NUL-separated, and a
// password that the target puts where cameras take one: the user information, a query
// value, a path segment ("pwd=..." or "user:pass"), the fragment. The shown URL then
// holds the password (or, outside the path, any piece of it between "/", "?", "#" and
// "@" with four letters or digits) only where the same URL built without it shows it too: nothing
// that comes from a credential's place may reach the line. A password set apart (the
// control's SetPassword) never enters the shown URL at all; the client's own messages
// name no credential.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/http/url.h"

namespace {

std::vector<std::string> Split(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      pieces.emplace_back();
    } else {
      pieces.back() += char(data[i]);
    }
  }
  return pieces;
}

// The URL with `secret` in the place that `where` picks.
std::string Build(const std::vector<std::string>& pieces, unsigned where, const std::string& secret) {
  const auto piece = [&](size_t n) { return n < pieces.size() ? pieces[n] : std::string(); };
  const std::string scheme = piece(1), user = piece(2), host = piece(3), path = piece(4), query = piece(5);
  std::string url = scheme.empty() ? std::string() : scheme + "://";
  if (where % 5 == 0) url += user + ":" + secret + "@";
  url += host + "/" + path;
  if (where % 5 == 2) url += "/pwd=" + secret;
  if (where % 5 == 3) url += "/" + user + ":" + secret;
  url += "/snap.jpg";
  if (where % 5 == 1) url += "?" + query + "&pwd=" + secret;
  if (where % 5 == 4) url += "#" + secret;
  return url;
}

// `secret` and each of its pieces of four bytes or more between separators.
std::vector<std::string> Pieces(const std::string& secret) {
  std::vector<std::string> out;
  if (secret.size() >= 4) out.push_back(secret);
  std::string current;
  for (const char c : secret + "/") {
    if (c == '/' || c == '?' || c == '#' || c == '@' || c == '\\') {
      if (current.size() >= 4) out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  return out;
}

// A password worth the name: four letters or digits at least. Pieces made of the URL's
// own punctuation ("://[") are found in every shown URL.
bool Worded(const std::string& piece) {
  const auto worded = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  return std::count_if(piece.begin(), piece.end(), worded) >= 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<std::string> pieces = Split(data + 1, size - 1);
  const std::string& secret = pieces[0];
  const std::string url = Build(pieces, data[0], secret);
  const std::string shown = shotfeed::UrlForDisplay(url);
  const std::string without = shotfeed::UrlForDisplay(Build(pieces, data[0], ""));
  // In a path segment a raw "/" in the password makes a directory of its rest: nothing
  // can tell the two apart, so only the whole of a password without one is held there.
  const bool in_path = data[0] % 5 == 2 || data[0] % 5 == 3;
  const bool splits = secret.find_first_of("/\\") != std::string::npos;
  const std::vector<std::string> held =
      in_path ? (splits ? std::vector<std::string>() : std::vector<std::string>{secret}) : Pieces(secret);
  // A raw "@", "/" or "\\" in a password can make a host (or a scheme) of what stands
  // beside it: the host that the request goes to is shown, whatever it was meant to be.
  const size_t host_start = shown.find("://") + 3;
  const std::string host = shown.substr(host_start, shown.find_first_of("/?", host_start) - host_start);
  // Nor is a password that is one of the shown URL's own words, or of this target's.
  const auto ours = [&](const std::string& piece) {
    for (const char* word : {"://(a malformed host)", "/.../", "?...", "/snap.jpg"}) {
      if (std::string(word).find(piece) != std::string::npos) return true;
    }
    return false;
  };
  // Without the password the URL must still have the host it had, or the two tell nothing.
  const bool comparable = (shown.find("(a malformed host)") == std::string::npos) ==
                          (without.find("(a malformed host)") == std::string::npos);
  for (const std::string& piece : held) {
    if (comparable && Worded(piece) && shown.find(piece) != std::string::npos && without.find(piece) == std::string::npos &&
        host.find(piece) == std::string::npos && !ours(piece)) {
      std::abort();
    }
  }
  for (const char c : shown) {
    if (c < 0x20 || c > 0x7e) std::abort();
  }
  // A raw URL, too: the password that the request would send shows only where the host,
  // the port or the request target hold the same text.
  const std::string raw(reinterpret_cast<const char*>(data), size);
  try {
    const shotfeed::HttpUrl parsed = shotfeed::ParseHttpUrl(raw);
    const std::string& password = parsed.password;
    if (Worded(password) && shotfeed::UrlForDisplay(raw).find(password) != std::string::npos &&
        parsed.HostHeader().find(password) == std::string::npos &&
        parsed.target.find(password) == std::string::npos && !ours(password) &&
        std::string("http://").find(password) == std::string::npos) {
      std::abort();
    }
  } catch (const std::exception&) {
  }
  return 0;
}
