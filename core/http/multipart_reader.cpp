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

Exception BodyTooLarge(size_t max_body) {
  return Exception("stream part over the size limit of " + std::to_string(max_body) + " bytes");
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

// The reader is one state machine. A scan (the preamble, a body without length, the
// filler after a counted body) passes ordinary lines on to its section; a line that may
// be a delimiter (RFC 2046 section 5.1.1: dashes, the boundary, blanks, CRLF; "--" after
// the boundary closes the body) is held until that is known, with the CRLF before it,
// which belongs to the delimiter. A scan starts at a line's start: a delimiter may open
// the stream, a body, or the filler without a line break before it.
//
//             CR at the end of the bytes
//   kTextCr <-------------------------- kText <---- any byte that fits no delimiter, read
//      |  LF (else the CR is text)        |         again there; the held bytes are text
//      v                                  | LF            ^
//   kDashes <-----------------------------+               |
//      | dashes, then the boundary's first byte           |
//      v              (or kAfterName when that ends it)   |
//   kName --the rest of it--> kAfterName --"-"--> kCloseDash --"-"--> kEnded
//                                |  blanks
//                                v
//                             kPadding --CR--> kPaddingCr
//           LF after kAfterName, kPadding or kPaddingCr: a delimiter, and then
//
//   kHeaders --empty line--> kCounted (a Content-Length) --its bytes--> a scan of filler
//                        \-> a scan of the body, which the next delimiter ends
MultipartReader::MultipartReader(std::string boundary, const ResponseLimits& limits) : limits_(limits) {
  if (boundary.empty() || boundary.size() > kMaxBoundaryLength ||
      boundary.find_first_of("\r\n") != std::string::npos) {
    throw Exception("invalid multipart boundary");
  }
  const size_t own = boundary.find_first_not_of('-');
  const size_t leading = own == std::string::npos ? boundary.size() : own;
  dashes_[0] = leading >= 2 ? leading : leading + 2;
  dashes_[1] = leading + 2;
  longest_ = boundary.size() + 2;
  name_ = boundary.substr(leading);
  StartScan(Section::kPreamble);
}

void MultipartReader::Feed(const uint8_t* data, size_t size) {
  if (state_ == State::kFailed) throw Exception("multipart stream already failed");
  const uint8_t* p = data;
  const uint8_t* const end = data + size;
  try {
    while (p < end && state_ != State::kEnded) {
      switch (state_) {
        case State::kText:
          p = ReadText(p, end);
          break;
        case State::kTextCr:
          if (*p == '\n') {
            held_.push_back('\n');
            ++p;
            StartLine();
          } else {
            ReleaseHeld();  // `p` is read again as text
          }
          break;
        case State::kHeaders: {
          const uint8_t* after = AppendLine(line_, p, end, limits_.max_line, "stream part header line");
          if (!after) return;
          p = after;
          HeaderLine();
          line_.clear();
          break;
        }
        case State::kCounted:
          p = ReadCounted(p, end);
          break;
        case State::kEnded:
        case State::kFailed:
          return;
        default: {
          const State next = DelimiterStep(*p);
          if (next == State::kText) {
            ReleaseHeld();  // an ordinary line: `p` is read again, as a CR or LF starts the next candidate
            break;
          }
          if (next == State::kHeaders || next == State::kEnded) {
            EndSection(next == State::kEnded);
          } else {
            held_.push_back(char(*p));
            ++line_length_;
            state_ = next;
          }
          ++p;
          break;
        }
      }
    }
  } catch (...) {
    state_ = State::kFailed;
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

// The delimiter search runs once over each byte: memchr finds line starts, and only the
// bytes at a line start that still match a delimiter are held back.
const uint8_t* MultipartReader::ReadText(const uint8_t* p, const uint8_t* end) {
  const auto* newline = static_cast<const uint8_t*>(std::memchr(p, '\n', size_t(end - p)));
  const uint8_t* const stop = newline ? newline : end;
  const bool cr = stop > p && stop[-1] == '\r';
  Release(p, size_t(stop - p) - (cr ? 1 : 0));
  held_ = cr ? "\r" : "";
  if (!newline) {
    if (cr) state_ = State::kTextCr;  // maybe the first half of the CRLF before a delimiter
    return end;
  }
  held_.push_back('\n');
  StartLine();
  return newline + 1;
}

// The state after `c` on a line that may be a delimiter: kText once it cannot be one,
// kHeaders at the end of a delimiter line, kEnded at a close delimiter.
MultipartReader::State MultipartReader::DelimiterStep(uint8_t c) {
  const size_t at = line_length_;  // bytes of the line before `c`
  State next = State::kText;
  switch (state_) {
    case State::kDashes:
      if (c == '-') {
        // A boundary of dashes alone ends at the fewest dashes allowed.
        if (name_.empty() && at + 1 == dashes_[0]) {
          next = State::kAfterName;
        } else if (at + 1 <= dashes_[1]) {
          next = State::kDashes;
        }
      } else if (!name_.empty() && (at == dashes_[0] || at == dashes_[1]) && c == uint8_t(name_[0])) {
        name_from_ = at;
        next = name_.size() == 1 ? State::kAfterName : State::kName;
      }
      break;
    case State::kName:
      if (c == uint8_t(name_[at - name_from_])) {
        next = at + 1 - name_from_ == name_.size() ? State::kAfterName : State::kName;
      }
      break;
    case State::kAfterName:
      if (c == '-') {
        next = State::kCloseDash;
        break;
      }
      [[fallthrough]];
    case State::kPadding:
      next = c == '\n'           ? State::kHeaders
             : c == '\r'         ? State::kPaddingCr
             : IsBlank(char(c)) ? State::kPadding
                                : State::kText;
      break;
    case State::kPaddingCr:
      if (c == '\n') next = State::kHeaders;
      break;
    case State::kCloseDash:
      // What follows the close delimiter is epilogue, ignored: the close is known now.
      if (c == '-') next = State::kEnded;
      break;
    default:
      break;
  }
  // Padding is bounded like any line.
  const bool done = next == State::kHeaders || next == State::kEnded;
  if (!done && at + 1 > longest_ && at + 1 - longest_ > limits_.max_line) next = State::kText;
  return next;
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
    StartScan(Section::kBody);
    return;
  }
  if (length_ > limits_.max_body) throw BodyTooLarge(limits_.max_body);
  current_.reserve(size_t(std::min<uint64_t>(length_, kTrustedLength)));
  remaining_ = length_;
  if (remaining_ > 0) {
    state_ = State::kCounted;
    return;
  }
  CompletePart();
  StartScan(Section::kFiller);
}

const uint8_t* MultipartReader::ReadCounted(const uint8_t* p, const uint8_t* end) {
  const size_t take = size_t(std::min<uint64_t>(remaining_, uint64_t(end - p)));
  // current_.size() + remaining_ == length_ <= max_body, so nothing here overflows.
  ReserveFor(current_, current_.size() + take, size_t(length_));
  current_.insert(current_.end(), p, p + take);
  remaining_ -= take;
  if (remaining_ == 0) {
    CompletePart();
    StartScan(Section::kFiller);
  }
  return p + take;
}

void MultipartReader::StartScan(Section section) {
  section_ = section;
  dropped_ = 0;
  held_.clear();
  StartLine();
}

void MultipartReader::StartLine() {
  state_ = State::kDashes;
  line_length_ = 0;
}

void MultipartReader::Release(const uint8_t* data, size_t size) {
  if (size == 0) return;
  if (section_ == Section::kBody) {
    // current_.size() never passes max_body, so the subtraction is exact.
    if (size > limits_.max_body - current_.size()) throw BodyTooLarge(limits_.max_body);
    ReserveFor(current_, current_.size() + size, limits_.max_body);
    current_.insert(current_.end(), data, data + size);
    return;
  }
  if (size > kMaxDropped - dropped_) {
    throw Exception(section_ == Section::kPreamble ? "no multipart delimiter at the start of the stream"
                                                   : "no multipart delimiter after a stream part's length");
  }
  dropped_ += size;
}

void MultipartReader::ReleaseHeld() {
  state_ = State::kText;
  Release(reinterpret_cast<const uint8_t*>(held_.data()), held_.size());
  held_.clear();
}

void MultipartReader::EndSection(bool close) {
  held_.clear();
  if (section_ == Section::kBody) CompletePart();
  if (close) {
    state_ = State::kEnded;
    return;
  }
  state_ = State::kHeaders;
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
