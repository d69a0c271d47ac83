// Reading a multipart/x-mixed-replace body (RFC 2046 section 5.1) as its bytes arrive:
// a camera's MJPEG stream, where each part is one picture and only the newest matters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/response.h"

namespace shotfeed {

// RFC 2046 allows 70 characters; servers that put "--" in front of theirs, or pass the
// limit, need a little more.
constexpr size_t kMaxBoundaryLength = 200;

// True when `content_type` is multipart/x-mixed-replace (any letter case) with a
// non-empty boundary parameter, a token or a quoted-string, at most kMaxBoundaryLength
// characters once unescaped; `boundary` then holds it as given, a leading "--" kept.
// Parameters follow RFC 9110 section 5.6.6: blanks around ';' but none around '='; a
// malformed parameter list, or a second boundary, answers false.
bool MultipartBoundary(std::string_view content_type, std::string& boundary);

class MultipartReader {
 public:
  // Raises Exception for a boundary that is empty, longer than kMaxBoundaryLength, or
  // holds CR or LF. limits.max_line and max_headers bound each part's header lines,
  // max_body each part's body.
  explicit MultipartReader(std::string boundary, const ResponseLimits& limits = ResponseLimits());

  // Reads the next bytes of the body. Raises Exception for a malformed stream and
  // whenever a limit is passed; the reader is spent after that and raises on every later
  // call, though a part completed before the failure may still be taken. Bytes after the
  // close delimiter are ignored.
  void Feed(const uint8_t* data, size_t size);

  // A part has completed since the last TakeNewest.
  bool HasNewPart() const { return has_new_; }

  // Swaps the newest complete part's body into `out` (the buffer `out` held is kept for
  // a later part) and its Content-Type value, blanks trimmed, into *content_type ("" when
  // it had none). Parts completed before it are gone. Does nothing without a new part.
  void TakeNewest(std::vector<uint8_t>& out, std::string* content_type = nullptr);

  // The close delimiter has come.
  bool Ended() const { return mode_ == Mode::kEnded; }

 private:
  enum class Mode {
    kPreamble,  // before the first delimiter
    kHeaders,   // a part's header section
    kCounted,   // a body with Content-Length
    kSkip,      // after a counted body, up to the next delimiter
    kSearch,    // a body without length, ended by the next delimiter
    kEnded,
    kFailed,
  };
  // How a line that may be a delimiter stands after one more byte.
  enum class Match { kPending, kDelimiter, kClose, kNoMatch };
  // Where each form of the boundary is in the line.
  enum class Stage { kPattern, kAfter, kDash, kPadding, kCr, kDead };

  const uint8_t* ReadHeaders(const uint8_t* p, const uint8_t* end);
  void HeaderLine();
  void StartBody();
  const uint8_t* ReadCounted(const uint8_t* p, const uint8_t* end);
  const uint8_t* Scan(const uint8_t* p, const uint8_t* end);
  void StartScan(Mode mode);
  void BeginLine();
  Match Step(uint8_t c);
  void Release(const uint8_t* data, size_t size);
  void EndSection(bool close);
  void CompletePart();

  std::string patterns_[2];  // "--" + boundary; boundary alone when it starts with "--"
  size_t pattern_count_ = 1;
  ResponseLimits limits_;
  Mode mode_ = Mode::kPreamble;

  // Bytes that may start a delimiter line, kept out of the body until that is known:
  // a CR (kCr), or [CR] LF and the line after it (kLine).
  enum class Held { kNone, kCr, kLine } held_state_ = Held::kNone;
  std::string held_;
  size_t line_pos_ = 0;  // bytes of the candidate line after its start
  Stage stages_[2] = {Stage::kPattern, Stage::kPattern};
  size_t dropped_ = 0;  // preamble, or bytes after a counted body

  std::string line_;  // header line so far
  size_t header_lines_ = 0;
  enum class Length { kNone, kValid, kInvalid } length_state_ = Length::kNone;
  uint64_t length_ = 0;     // the declared Content-Length
  uint64_t remaining_ = 0;  // bytes of a counted body still to come

  std::vector<uint8_t> current_;  // the part being received
  std::string type_;
  std::vector<uint8_t> newest_;  // the newest complete part
  std::string newest_type_;
  bool has_new_ = false;
};

}  // namespace shotfeed
