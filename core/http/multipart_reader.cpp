#include "core/http/multipart_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/exception.h"
#include "core/http/byte_reader.h"
#include "core/text/ascii.h"

namespace shotfeed {

namespace {

constexpr size_t kMaxDropped = 4 * 1024;  // preamble, or filler between a counted body and its delimiter
constexpr size_t kTrustedLength = 4 * 1024 * 1024;  // a declared length reserved at once, up to this
constexpr size_t kFirstReserve = 256 * 1024;        // a body without length starts with this much room

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }

size_t SkipBlanks(std::string_view text, size_t at) {
  while (at < text.size() && IsBlank(uint8_t(text[at]))) ++at;
  return at;
}

size_t TokenEnd(std::string_view text, size_t at) {
  while (at < text.size() && IsTokenChar(text[at])) ++at;
  return at;
}

Exception BodyTooLarge(size_t max_body) {
  return Exception("stream part over the size limit of " + std::to_string(max_body) + " bytes");
}

// Makes room for `size` bytes, doubling when it must grow but never reserving past
// `limit`, so the cap bounds the memory taken and not only the bytes kept.
void ReserveFor(std::vector<uint8_t>& buffer, size_t size, size_t limit) {
  if (size > buffer.capacity()) {
    buffer.reserve(std::min(std::max({size, buffer.capacity() * 2, std::min(kFirstReserve, limit)}), limit));
  }
}

}  // namespace

bool MultipartBoundary(std::string_view content_type, std::string& boundary) {
  const std::string_view text = TrimBlanks(content_type);
  // media-type = type "/" subtype parameters
  const size_t slash = TokenEnd(text, 0);
  if (slash == 0 || slash == text.size() || text[slash] != '/') return false;
  size_t at = TokenEnd(text, slash + 1);
  if (!AsciiEqualsIgnoreCase(text.substr(0, at), "multipart/x-mixed-replace")) return false;
  bool found = false;
  std::string value;
  std::string found_value;
  // parameters = *( OWS ";" OWS [ parameter ] ), parameter = name "=" ( token / quoted-string )
  for (;;) {
    at = SkipBlanks(text, at);
    if (at == text.size()) break;
    if (text[at] != ';') return false;
    at = SkipBlanks(text, at + 1);
    if (at == text.size() || text[at] == ';') continue;
    const size_t name_end = TokenEnd(text, at);
    if (name_end == at || name_end == text.size() || text[name_end] != '=') return false;
    const std::string_view name = text.substr(at, name_end - at);
    at = name_end + 1;
    if (at < text.size() && text[at] == '"') {
      at = ReadQuotedString(text, at, value);
      if (at == std::string_view::npos) return false;
    } else {
      const size_t value_end = TokenEnd(text, at);
      if (value_end == at) return false;
      value.assign(text.substr(at, value_end - at));
      at = value_end;
    }
    if (AsciiEqualsIgnoreCase(name, "boundary")) {
      if (found) return false;  // two boundaries: which one the parts use is unknown
      found = true;
      found_value.swap(value);
    }
  }
  if (!found || found_value.empty() || found_value.size() > kMaxBoundaryLength) return false;
  boundary.swap(found_value);
  return true;
}

MultipartReader::MultipartReader(std::string boundary, const ResponseLimits& limits) : limits_(limits) {
  if (boundary.empty() || boundary.size() > kMaxBoundaryLength ||
      boundary.find_first_of("\r\n") != std::string::npos) {
    throw Exception("invalid multipart boundary");
  }
  // Many cameras declare boundary=--name and write "--name" lines, against RFC 2046
  // section 5.1.1, which puts "--" before the boundary: both forms are delimiters.
  patterns_[0] = "--" + boundary;
  if (boundary.compare(0, 2, "--") == 0) {
    patterns_[1] = std::move(boundary);
    pattern_count_ = 2;
  }
  StartScan(Mode::kPreamble);
}

void MultipartReader::Feed(const uint8_t* data, size_t size) {
  if (mode_ == Mode::kFailed) throw Exception("multipart stream already failed");
  const uint8_t* p = data;
  const uint8_t* const end = data + size;
  try {
    while (p < end && mode_ != Mode::kEnded) {
      switch (mode_) {
        case Mode::kHeaders:
          p = ReadHeaders(p, end);
          break;
        case Mode::kCounted:
          p = ReadCounted(p, end);
          break;
        default:
          p = Scan(p, end);
          break;
      }
    }
  } catch (...) {
    mode_ = Mode::kFailed;
    throw;
  }
}

void MultipartReader::TakeNewest(std::vector<uint8_t>& out, std::string* content_type) {
  if (!has_new_) return;
  out.swap(newest_);
  newest_.clear();  // keeps its room for a later part, unless one part was far larger
  GiveBackSpare(newest_);
  if (content_type) content_type->swap(newest_type_);
  newest_type_.clear();
  has_new_ = false;
}

const uint8_t* MultipartReader::ReadHeaders(const uint8_t* p, const uint8_t* end) {
  const auto* newline = static_cast<const uint8_t*>(std::memchr(p, '\n', size_t(end - p)));
  const size_t take = size_t((newline ? newline : end) - p);
  if (take > limits_.max_line - std::min(limits_.max_line, line_.size())) {
    throw Exception("stream part header line longer than " + std::to_string(limits_.max_line) + " bytes");
  }
  line_.append(reinterpret_cast<const char*>(p), take);
  if (!newline) return end;
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  HeaderLine();
  line_.clear();
  return newline + 1;
}

void MultipartReader::HeaderLine() {
  if (line_.empty()) {
    StartBody();
    return;
  }
  if (header_lines_ == limits_.max_headers) {
    throw Exception("stream part has more than " + std::to_string(limits_.max_headers) + " header lines");
  }
  ++header_lines_;
  // A part's header is fields of RFC 5322 form; a line without a colon is not one,
  // typically a picture sent with no header end before it.
  const size_t colon = line_.find(':');
  if (colon == std::string::npos) throw Exception("malformed stream part header line");
  const std::string_view line(line_);
  const std::string name = AsciiLower(TrimBlanks(line.substr(0, colon)));
  const std::string_view value = TrimBlanks(line.substr(colon + 1));
  if (name == "content-type") {
    type_.assign(value);
  } else if (name == "content-length" && length_state_ != Length::kInvalid) {
    // A length that is not one decimal number, or that disagrees with another, is
    // dropped: the delimiter still frames the part.
    uint64_t length = 0;  // saturated: anything past the body limit fails later
    if (!ParseDecimal(value, length) || (length_state_ == Length::kValid && length != length_)) {
      length_state_ = Length::kInvalid;
      return;
    }
    length_state_ = Length::kValid;
    length_ = length;
  }
}

void MultipartReader::StartBody() {
  current_.clear();
  GiveBackSpare(current_);
  if (length_state_ != Length::kValid) {
    StartScan(Mode::kSearch);
    return;
  }
  if (length_ > limits_.max_body) throw BodyTooLarge(limits_.max_body);
  // A declared length is taken at its word up to kTrustedLength; past that the buffer
  // grows as the bytes come, so a length declared and never sent cannot make it big.
  current_.reserve(size_t(std::min<uint64_t>(length_, kTrustedLength)));
  remaining_ = length_;
  if (remaining_ > 0) {
    mode_ = Mode::kCounted;
    return;
  }
  CompletePart();
  StartScan(Mode::kSkip);
}

const uint8_t* MultipartReader::ReadCounted(const uint8_t* p, const uint8_t* end) {
  const size_t take = size_t(std::min<uint64_t>(remaining_, uint64_t(end - p)));
  // current_.size() + remaining_ == length_ <= max_body, so nothing here overflows.
  ReserveFor(current_, current_.size() + take, size_t(length_));
  current_.insert(current_.end(), p, p + take);
  remaining_ -= take;
  if (remaining_ == 0) {
    CompletePart();
    StartScan(Mode::kSkip);
  }
  return p + take;
}

void MultipartReader::StartScan(Mode mode) {
  mode_ = mode;
  dropped_ = 0;
  held_.clear();
  // A delimiter may open the stream, a body, or the bytes after a counted body without
  // a line break before it.
  BeginLine();
}

void MultipartReader::BeginLine() {
  held_state_ = Held::kLine;
  line_pos_ = 0;
  for (size_t i = 0; i < pattern_count_; ++i) stages_[i] = Stage::kPattern;
}

// delimiter = CRLF "--" boundary; a line that starts with it, followed by blanks
// (transport padding) and CRLF or LF, ends a part; followed by "--" it closes the body
// (RFC 2046 section 5.1.1). Anything else on the line makes it an ordinary line.
MultipartReader::Match MultipartReader::Step(uint8_t c) {
  const size_t pos = line_pos_++;
  bool alive = false;
  for (size_t i = 0; i < pattern_count_; ++i) {
    const std::string& pattern = patterns_[i];
    Stage& stage = stages_[i];
    switch (stage) {
      case Stage::kPattern:
        if (uint8_t(pattern[pos]) != c) {
          stage = Stage::kDead;
        } else if (pos + 1 == pattern.size()) {
          stage = Stage::kAfter;
        }
        break;
      case Stage::kAfter:
        if (c == '-') {
          stage = Stage::kDash;
          break;
        }
        [[fallthrough]];
      case Stage::kPadding:
        if (c == '\n') return Match::kDelimiter;
        stage = IsBlank(c) ? Stage::kPadding : c == '\r' ? Stage::kCr : Stage::kDead;
        break;
      case Stage::kDash:
        // What follows the close delimiter is epilogue, ignored: the close is known now.
        if (c == '-') return Match::kClose;
        stage = Stage::kDead;
        break;
      case Stage::kCr:
        if (c == '\n') return Match::kDelimiter;
        stage = Stage::kDead;
        break;
      case Stage::kDead:
        break;
    }
    alive = alive || stage != Stage::kDead;
  }
  // Padding is bounded like any line.
  const size_t longest = patterns_[0].size();
  if (line_pos_ > longest && line_pos_ - longest > limits_.max_line) alive = false;
  return alive ? Match::kPending : Match::kNoMatch;
}

// The delimiter search runs once over each byte: memchr finds line starts, and only the
// bytes at a line start that still match a delimiter are held back.
const uint8_t* MultipartReader::Scan(const uint8_t* p, const uint8_t* end) {
  while (p < end) {
    if (held_state_ == Held::kLine) {
      const uint8_t c = *p;
      switch (Step(c)) {
        case Match::kPending:
          held_.push_back(char(c));
          ++p;
          continue;
        case Match::kDelimiter:
          EndSection(false);
          return p + 1;
        case Match::kClose:
          EndSection(true);
          return p + 1;
        case Match::kNoMatch:
          break;
      }
      // An ordinary line: what was held is data, and `c` is looked at again, since a
      // CR or LF starts the next candidate.
      held_state_ = Held::kNone;
      Release(reinterpret_cast<const uint8_t*>(held_.data()), held_.size());
      held_.clear();
      continue;
    }
    if (held_state_ == Held::kCr) {
      if (*p == '\n') {
        held_.push_back('\n');
        ++p;
        BeginLine();
        continue;
      }
      held_state_ = Held::kNone;
      Release(reinterpret_cast<const uint8_t*>(held_.data()), held_.size());
      held_.clear();
      continue;
    }
    const auto* newline = static_cast<const uint8_t*>(std::memchr(p, '\n', size_t(end - p)));
    if (!newline) {
      // A CR at the end may be the first half of the CRLF before a delimiter.
      const size_t size = size_t(end - p);
      const bool cr = p[size - 1] == '\r';
      Release(p, size - (cr ? 1 : 0));
      if (cr) {
        held_ = "\r";
        held_state_ = Held::kCr;
      }
      return end;
    }
    const size_t size = size_t(newline - p);
    const bool cr = size > 0 && p[size - 1] == '\r';
    Release(p, size - (cr ? 1 : 0));
    held_ = cr ? "\r\n" : "\n";
    p = newline + 1;
    BeginLine();
  }
  return p;
}

void MultipartReader::Release(const uint8_t* data, size_t size) {
  if (size == 0) return;
  if (mode_ == Mode::kSearch) {
    // current_.size() never passes max_body, so the subtraction is exact.
    if (size > limits_.max_body - current_.size()) throw BodyTooLarge(limits_.max_body);
    ReserveFor(current_, current_.size() + size, limits_.max_body);
    current_.insert(current_.end(), data, data + size);
    return;
  }
  if (size > kMaxDropped - dropped_) {
    throw Exception(mode_ == Mode::kPreamble ? "no multipart delimiter at the start of the stream"
                                             : "no multipart delimiter after a stream part's length");
  }
  dropped_ += size;
}

void MultipartReader::EndSection(bool close) {
  // The CRLF before the delimiter belongs to it, so held_ is never part of the body.
  held_.clear();
  held_state_ = Held::kNone;
  if (mode_ == Mode::kSearch) CompletePart();
  if (close) {
    mode_ = Mode::kEnded;
    return;
  }
  mode_ = Mode::kHeaders;
  line_.clear();
  header_lines_ = 0;
  length_state_ = Length::kNone;
  type_.clear();
}

void MultipartReader::CompletePart() {
  // Swapped, never copied: the part this replaces was never handed out and is dropped,
  // and its buffer takes the next part.
  newest_.swap(current_);
  newest_type_.swap(type_);
  current_.clear();
  has_new_ = true;
}

}  // namespace shotfeed
