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
  bool Ended() const { return state_ == State::kEnded; }

 private:
  // The states, drawn in multipart_reader.cpp.
  enum class State {
    kText,        // inside a line that is no delimiter
    kTextCr,      // a CR came last in an ordinary line: maybe the CRLF before a delimiter
    kDashes,      // at a line's start: its leading dashes
    kName,        // the boundary after the dashes
    kAfterName,   // a whole boundary: "--" closes, blanks pad, [CR] LF ends the line
    kCloseDash,   // one dash after the boundary
    kPadding,     // blanks after the boundary
    kPaddingCr,   // a CR after the boundary
    kHeaders,     // a part's header lines
    kCounted,     // a body with Content-Length
    kEnded,
    kFailed,
  };
  // What the lines of a scan are: before the first delimiter, a body without length, or
  // filler after a counted body (only the first two may be long).
  enum class Section { kPreamble, kBody, kFiller };

  const uint8_t* ReadText(const uint8_t* p, const uint8_t* end);
  State DelimiterStep(uint8_t c);
  void HeaderLine();
  void StartBody();
  const uint8_t* ReadCounted(const uint8_t* p, const uint8_t* end);
  void StartScan(Section section);
  void StartLine();
  void Release(const uint8_t* data, size_t size);
  void ReleaseHeld();
  void EndSection(bool close);
  void CompletePart();

  // A delimiter line is dashes, then the boundary less its own leading dashes (`name_`).
  // RFC 2046 section 5.1.1 puts "--" before the boundary; many cameras declare
  // boundary=--name and write "--name", so a boundary that starts with "--" is taken with
  // or without the two more.
  std::string name_;
  size_t dashes_[2] = {0, 0};  // the dash counts allowed, fewer first
  size_t longest_ = 0;         // "--" and the boundary: padding past it is bounded
  ResponseLimits limits_;
  State state_ = State::kDashes;
  Section section_ = Section::kPreamble;

  // The bytes that may start a delimiter line, kept out of the section until that is
  // known: the CR, LF or CRLF before it and the line so far.
  std::string held_;
  size_t line_length_ = 0;  // bytes of the line in held_
  size_t name_from_ = 0;    // where `name_` starts in it
  size_t dropped_ = 0;      // preamble, or filler after a counted body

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
