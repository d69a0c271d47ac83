/*
 * Checks the two readers of a picture stream, one that cuts a multipart body into parts and one
 * that undoes chunked transfer coding, first apart and then chained. Both take bytes through Feed
 * in pieces of any size, so the helpers replay a stream at many piece sizes and compare what comes
 * out. The multipart reader keeps only the newest finished part until it is taken, which is why
 * large pieces may skip parts and one-byte pieces may not. Once a Feed has thrown, the reader or
 * decoder is spent and throws again on further input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <malloc.h>

#include "core/exception.h"
#include "core/http/byte_reader.h"
#include "core/http/chunked_decoder.h"
#include "core/http/multipart_reader.h"
#include "tests/support/sequences.h"

namespace shotfeed {
namespace {

struct Part {
  std::string type;
  std::string body;
  bool operator==(const Part& other) const { return type == other.type && body == other.body; }
};

// GoogleTest finds this through argument-dependent lookup. CR and LF are spelled out, since a body
// may differ from the expected one in its line ends alone.
void PrintTo(const Part& part, std::ostream* os) {
  *os << "{" << part.type << ", \"";
  for (const char c : part.body) *os << (c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c));
  *os << "\"}";
}

// A view into the text, not a copy: the string has to outlive the call that reads it.
const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// Feeds `stream` in pieces of `piece` bytes and takes the newest part after each piece.
std::vector<Part> FeedInPieces(MultipartReader& reader, const std::string& stream, size_t piece) {
  std::vector<Part> parts;
  // Kept across the calls, since TakeNewest trades buffers with the reader. Each body is copied
  // into its Part before the next call changes it.
  std::vector<uint8_t> body;
  for (size_t at = 0; at < stream.size(); at += piece) {
    reader.Feed(Bytes(stream) + at, std::min(piece, stream.size() - at));
    if (!reader.HasNewPart()) continue;
    Part part;
    reader.TakeNewest(body, &part.type);
    EXPECT_FALSE(reader.HasNewPart());
    part.body.assign(body.begin(), body.end());
    parts.push_back(part);
  }
  return parts;
}

// Feeds `stream` in pieces of `piece` bytes, taking nothing.
void FeedWhole(MultipartReader& reader, const std::string& stream, size_t piece) {
  for (size_t at = 0; at < stream.size(); at += piece) {
    reader.Feed(Bytes(stream) + at, std::min(piece, stream.size() - at));
  }
}


// Fed one byte at a time, every part comes out in order; fed whole, only the last one;
// in pieces of any other size, some of them in order, always ending with the last.
void ExpectSameParts(const std::string& boundary, const std::string& stream,
                     const std::vector<Part>& expected, bool ended,
                     const ResponseLimits& limits = ResponseLimits()) {
  // Runs to one more than the stream's length, so the whole stream in one piece is tried twice: at
  // size() through the general branch, at size() + 1 through the exact one.
  for (size_t piece = 1; piece <= stream.size() + 1; ++piece) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    MultipartReader reader(boundary, limits);
    const std::vector<Part> parts = FeedInPieces(reader, stream, piece);
    EXPECT_EQ(reader.Ended(), ended);
    // A single byte can finish at most one part, so taking after each one misses none.
    if (piece == 1) {
      EXPECT_EQ(parts, expected);
    } else if (piece > stream.size()) {
      // The last expected part alone, or nothing if none is expected: min keeps the iterator from
      // going before begin().
      EXPECT_EQ(parts, std::vector<Part>(expected.end() - std::min<size_t>(expected.size(), 1),
                                         expected.end()));
    } else {
      EXPECT_TRUE(testing::IsSubsequence(parts, expected));
      ASSERT_FALSE(parts.empty());
      EXPECT_EQ(parts.back(), expected.back());
    }
  }
}

// Type and parameter names match without regard to case, and the subtype has to match in full.
// Doubtful values are refused, not repaired: two boundaries, blanks around the equals sign, an
// empty or unterminated value, or one longer than kMaxBoundaryLength, while exactly that length
// still passes.
TEST(HttpMultipart, FindsTheBoundaryOfAStreamType) {
  const struct {
    std::string type;
    bool found;
    std::string boundary;
  } cases[] = {
      {"multipart/x-mixed-replace; boundary=frame", true, "frame"},
      {"Multipart/X-Mixed-Replace;BOUNDARY=--myboundary", true, "--myboundary"},
      {" multipart/x-mixed-replace ;\tcharset=x ; boundary=\"a \\\"b\\\" c\" ", true, "a \"b\" c"},
      {"multipart/x-mixed-replace;; boundary=x;", true, "x"},
      {"multipart/x-mixed-replace; boundary=" + std::string(kMaxBoundaryLength, 'b'), true,
       std::string(kMaxBoundaryLength, 'b')},
      {"multipart/x-mixed-replace; boundary=" + std::string(kMaxBoundaryLength + 1, 'b'), false, ""},
      {"multipart/x-mixed-replace", false, ""},
      {"multipart/x-mixed-replace; boundary=\"\"", false, ""},
      {"multipart/x-mixed-replace; boundary=\"open", false, ""},
      {"multipart/x-mixed-replace; boundary=\"a\rb\"", false, ""},
      {"multipart/x-mixed-replace; boundary = x", false, ""},
      {"multipart/x-mixed-replace; boundary=a b", false, ""},
      {"multipart/x-mixed-replace; boundary=a; boundary=b", false, ""},
      {"multipart/x-mixed-replace boundary=a", false, ""},
      {"multipart/mixed; boundary=a", false, ""},
      {"multipart/x-mixed-replaced; boundary=a", false, ""},
      {"image/jpeg; boundary=a", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // A value that no row expects, to show that a refused type leaves the output alone.
    std::string boundary = "before";
    EXPECT_EQ(MultipartBoundary(c.type, boundary), c.found);
    EXPECT_EQ(boundary, c.found ? c.boundary : "before");
  }
}

// The rows fix where a body ends. With a valid Content-Length the count alone decides: the 13
// bytes of the first row include a full delimiter line, and xyz is handed out though no delimiter
// follows it. Without one, the body ends before the line break that precedes the delimiter, so in
// the look-alike row only the last CR LF is dropped and the body keeps the CR before it.
TEST(HttpMultipart, ReadsTheSamePartsHoweverTheBytesArrive) {
  const struct {
    const char* name;
    std::string boundary;
    std::string stream;
    std::vector<Part> parts;
    // True only after a close delimiter. What follows that is ignored, even a well-formed part.
    bool ended;
  } cases[] = {
      {"counted bodies, a delimiter inside one", "frame",
       "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: 13\r\n\r\na\r\n--frame\r\nb\r\n"
       "--frame\r\nContent-Type: image/png\r\nContent-Length: 3\r\n\r\nxyz\r\n",
       {{"image/jpeg", "a\r\n--frame\r\nb"}, {"image/png", "xyz"}}, false},
      {"bodies ended by the delimiter", "frame",
       "--frame\r\nContent-Type: image/jpeg\r\n\r\none\r\n"
       "--frame\r\nContent-Type: image/jpeg\r\n\r\ntwo\r\n--frame\r\n",
       {{"image/jpeg", "one"}, {"image/jpeg", "two"}}, false},
      {"lines that only look like delimiters are body", "frame",
       "--frame\r\n\r\nx\r\n--fram\r\n--frameX\r\n--frame-x\r\n--frame \tx\r\n--frame\rx\n\r\r\n--frame\r\n",
       {{"", "x\r\n--fram\r\n--frameX\r\n--frame-x\r\n--frame \tx\r\n--frame\rx\n\r"}}, false},
      {"bare LF line ends", "frame",
       "--frame\nContent-Type: a\n\none\n--frame\nContent-Type: b\n\ntwo\r\n--frame\n",
       {{"a", "one"}, {"b", "two"}}, false},
      {"preamble and transport padding", "frame",
       "preamble\r\n--frame x\r\nx--frame\r\n\r\n"
       "--frame \t\r\nContent-Type:  a \r\n\r\nbody\r\n--frame  \r\n",
       {{"a", "body"}}, false},
      {"lower-case header names", "ffmpeg",
       "--ffmpeg\r\nContent-type: image/jpeg\r\nContent-length: 4\r\n\r\nJPEG\r\n--ffmpeg\r\n"
       "Content-type: image/jpeg\r\nContent-length: 2\r\n\r\nok\r\n",
       {{"image/jpeg", "JPEG"}, {"image/jpeg", "ok"}}, false},
      {"boundary declared with a leading --: both line forms", "--myboundary",
       "--myboundary\r\nContent-Type: a\r\n\r\none\r\n----myboundary\r\nContent-Type: b\r\n\r\ntwo\r\n"
       "--myboundary\r\n",
       {{"a", "one"}, {"b", "two"}}, false},
      {"close delimiter, epilogue ignored", "frame",
       "--frame\r\nContent-Type: a\r\n\r\nlast\r\n--frame--\r\n--frame\r\nContent-Length: 1\r\n\r\nx",
       {{"a", "last"}}, true},
      {"close delimiter with nothing after it", "frame",
       "--frame\r\nContent-Length: 2\r\n\r\nhi\r\n--frame--",
       {{"", "hi"}}, true},
      {"empty bodies, a part without header", "frame",
       "--frame\r\n\r\nraw\r\n--frame\r\nContent-Type: a\r\n\r\n"
       "--frame\r\nContent-Length: 0\r\n\r\n\r\n--frame\r\n",
       {{"", "raw"}, {"a", ""}, {"", ""}}, false},
      {"filler after a counted body, or no CRLF", "frame",
       "--frame\r\nContent-Length: 3\r\n\r\nabcJUNK\r\n--frame\r\nContent-Length: 1\r\n\r\nd--frame\r\n",
       {{"", "abc"}, {"", "d"}}, false},
      {"invalid or conflicting lengths leave it to the delimiter", "frame",
       "--frame\r\nContent-Length: 1x\r\n\r\nabc\r\n--frame\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n"
       "de\r\n--frame\r\n",
       {{"", "abc"}, {"", "de"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSameParts(c.boundary, c.stream, c.parts, c.ended);
  }
}

// Pictures of one size, each ended by the delimiter. The newest of several that came at
// once is the only one handed out, and the three buffers (handed out, newest, being
// received) go round without a new one.
TEST(HttpMultipart, HandsOutOnlyTheNewestPartAndReusesItsBuffers) {
  MultipartReader reader("frame");
  const auto part = [](char fill) { return "--frame\r\n\r\n" + std::string(100000, fill) + "\r\n"; };
  // Without Content-Length a part is finished only when the next delimiter has been read, hence
  // the one at the end for the third part.
  const std::string three = part('1') + part('2') + part('3') + "--frame\r\n";
  reader.Feed(Bytes(three), three.size());
  ASSERT_TRUE(reader.HasNewPart());
  std::vector<uint8_t> out;
  // Has to be overwritten: the part names no type, and a leftover value would pass for its own.
  std::string type = "stale";
  reader.TakeNewest(out, &type);
  EXPECT_FALSE(reader.HasNewPart());
  EXPECT_EQ(std::string(out.begin(), out.end()), std::string(100000, '3'));
  EXPECT_EQ(type, "");
  reader.TakeNewest(out, &type);  // nothing new: nothing changes
  EXPECT_EQ(out.size(), 100000u);

  std::vector<const uint8_t*> buffers;
  // The first three rounds note the address of the buffer handed out, and the other five must meet
  // one of those again. The bodies are of equal size, so a buffer that has held one has room for
  // the next.
  for (int round = 0; round < 8; ++round) {
    // The empty line that ends the part's header section, its body, the delimiter.
    const std::string next = "\r\n" + std::string(100000, char('a' + round)) + "\r\n--frame\r\n";
    FeedWhole(reader, next, 4096);
    ASSERT_TRUE(reader.HasNewPart());
    reader.TakeNewest(out);
    ASSERT_EQ(std::string(out.begin(), out.end()), std::string(100000, char('a' + round)));
    if (buffers.size() < 3) {
      buffers.push_back(out.data());
    } else {
      EXPECT_NE(std::find(buffers.begin(), buffers.end(), out.data()), buffers.end()) << "round " << round;
    }
  }
}

// One huge part, then one or two small parts a call: the huge buffer goes round the
// reader's buffers and the caller's, and none of them may keep its room for good.
TEST(HttpMultipart, GivesBackTheRoomOfOneHugePart) {
  MultipartReader reader("frame");
  // uordblks counts the bytes in use in the heap proper and hblkhd those in blocks mapped on their
  // own, where a buffer of 40 MiB may land. Either figure alone could miss it.
  const auto in_use = [] {
    const auto heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;  // large blocks are mapped apart
  };
  const size_t before = in_use();
  {
    // In a scope of its own, so that the test's own 40 MiB string is freed before the second
    // measurement. 41943040 is 40 << 20.
    const std::string huge = "--frame\r\nContent-Length: 41943040\r\n\r\n" +
                             std::string(size_t{40} << 20, 'h') + "\r\n--frame\r\n";
    reader.Feed(Bytes(huge), huge.size());
  }
  std::vector<uint8_t> out;
  reader.TakeNewest(out);
  ASSERT_EQ(out.size(), size_t{40} << 20);
  // Begins with the empty line that ends the header section, because the delimiter that opens this
  // part has already been read.
  const std::string small = "\r\nsmall\r\n--frame\r\n";
  // Number of parts fed before each take. With two, the second replaces an untaken first, so
  // buffers change places inside the reader too, not only with the caller.
  for (const int parts : {1, 1, 2, 2, 2, 2}) {
    for (int i = 0; i < parts; ++i) reader.Feed(Bytes(small), small.size());
    reader.TakeNewest(out);
    GiveBackSpare(out);  // as the acquisition object does with its buffer after a tick
    ASSERT_EQ(std::string(out.begin(), out.end()), "small");
  }
  // The 4 MiB are slack for small allocations. A single buffer still holding its 40 MiB would go
  // far past them.
  EXPECT_LT(in_use(), before + (size_t{4} << 20));
}

TEST(HttpMultipart, CapsEachPartBeforeTakingMemory) {
  ResponseLimits limits;
  limits.max_body = 300 * 1024;
  const std::string at_cap(limits.max_body, 'x');
  // Exactly at the cap is still a part, and its buffer never reserved past the cap.
  for (const std::string& stream :
       {"--frame\r\n\r\n" + at_cap + "\r\n--frame\r\n",
        "--frame\r\nContent-Length: " + std::to_string(at_cap.size()) + "\r\n\r\n" + at_cap}) {
    MultipartReader reader("frame", limits);
    FeedWhole(reader, stream, 1000);
    ASSERT_TRUE(reader.HasNewPart());
    std::vector<uint8_t> out;
    reader.TakeNewest(out);
    EXPECT_EQ(out.size(), limits.max_body);
    // Plain doubling would overshoot: from 256 KiB the next step is 512 KiB, past the cap of 300
    // KiB.
    EXPECT_LE(out.capacity(), limits.max_body);
  }
  // A declared length past the cap fails with the header, before a body byte; one past
  // it without length fails with the byte that passes.
  const std::string declared =
      "--frame\r\nContent-Length: " + std::to_string(limits.max_body + 1) + "\r\n\r\n";
  MultipartReader reader("frame", limits);
  EXPECT_THROW(reader.Feed(Bytes(declared), declared.size()), Exception);

  const std::string undeclared = "--frame\r\n\r\n" + at_cap;
  MultipartReader search("frame", limits);
  // Fills the body exactly to the cap with no delimiter yet, which must not throw.
  search.Feed(Bytes(undeclared), undeclared.size());
  // The byte is a '-', which cannot start the line break before a delimiter, so it has to count as
  // body byte 307201.
  EXPECT_THROW(search.Feed(Bytes(undeclared), 1), Exception);
}

TEST(HttpMultipart, FailsOnMalformedOrOversizedStreams) {
  // Small limits keep the rows short. The long header line has 65 characters against 64. The
  // look-alike row has 10 body bytes and then 10 more in the line break and --framex, against 16.
  // A preamble or filler of 4097 bytes fails, while the last check of this test shows that 4096
  // passes.
  ResponseLimits small;
  small.max_line = 64;
  small.max_headers = 3;
  small.max_body = 16;
  const struct {
    const char* name;
    std::string stream;
  } cases[] = {
      {"declared length past the cap", "--frame\r\nContent-Length: 17\r\n\r\n"},
      {"huge declared length", "--frame\r\nContent-Length: 999999999999999999999999\r\n\r\n"},
      {"body without length past the cap", "--frame\r\n\r\n" + std::string(17, 'x')},
      {"delimiters inside the body do not reset the cap", "--frame\r\n\r\n" + std::string(10, 'x') +
                                                               "\r\n--framex\r\n"},
      {"header line past the limit", "--frame\r\nX: " + std::string(62, 'a') + "\r\n\r\n"},
      {"too many header lines", "--frame\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n\r\n"},
      {"header line without a colon", "--frame\r\nContent-Type: a\r\n\xff\xd8\xff\xe0\r\n\r\n"},
      {"long preamble", std::string(4097, 'x') + "\r\n--frame\r\n"},
      {"long filler after a counted body", "--frame\r\nContent-Length: 1\r\n\r\nx" + std::string(4097, 'y')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One byte at a time, in pieces that cut across lines, and whole: a limit has to hold wherever
    // the input is split.
    for (const size_t piece : {size_t(1), size_t(7), c.stream.size()}) {
      MultipartReader reader("frame", small);
      EXPECT_THROW(FeedInPieces(reader, c.stream, piece), Exception);
      // Spent: the stream is not read on.
      EXPECT_THROW(reader.Feed(Bytes(c.stream), 1), Exception);
    }
  }
  // Just inside the same limits.
  ExpectSameParts("frame",
                  std::string(4096, 'x') + "\r\n--frame\r\nA: 1\r\nB: 2\r\nX: " + std::string(60, 'a') +
                      "\r\n\r\n" + std::string(16, 'z') + "\r\n--frame\r\nContent-Length: 16\r\n\r\n" +
                      std::string(16, 'w') + std::string(4096, 'y') + "\n--frame--",
                  {{"", std::string(16, 'z')}, {"", std::string(16, 'w')}}, true, small);
}

// Feeds `stream` in pieces of `piece` bytes and answers the payload; every run must lie
// inside the piece it came from.
std::string Decode(ChunkedDecoder& decoder, const std::string& stream, size_t piece) {
  std::string payload;
  for (size_t at = 0; at < stream.size(); at += piece) {
    const uint8_t* data = Bytes(stream) + at;
    const size_t size = std::min(piece, stream.size() - at);
    // Runs point into the piece just fed, not into a buffer of the decoder, so they last no longer
    // than that piece and are copied at once.
    decoder.Feed(data, size, [&](const uint8_t* run, size_t count) {
      EXPECT_TRUE(run >= data && count <= size_t(data + size - run));
      payload.append(reinterpret_cast<const char*>(run), count);
    });
  }
  return payload;
}

// Sizes are hexadecimal, so A announces 10 bytes and B announces 11, and leading zeros are
// allowed. Extensions after a semicolon and trailer lines are read but do not reach the payload.
TEST(HttpChunked, DecodesHoweverTheBytesArrive) {
  const struct {
    std::string stream;
    std::string payload;
  } cases[] = {
      {"5\r\nhello\r\n0\r\n\r\n", "hello"},
      {"3;a=b\r\nabc\r\nA \t;x=\"y\"\r\n0123456789\r\n0\r\n\r\n", "abc0123456789"},
      {"2\nab\n0\n\n", "ab"},
      {"1\r\nx\r\n0;end\r\nT: 1\r\nU: 2\r\n\r\n", "x"},
      {"0003\r\nabc\r\nB\r\nhello world\r\n0\r\n\r\n", "abchello world"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stream);
    for (size_t piece = 1; piece <= c.stream.size(); ++piece) {
      ChunkedDecoder decoder;
      // All but the last byte already gives the full payload, yet the stream has not ended,
      // because the empty line after the zero chunk is still incomplete.
      EXPECT_EQ(Decode(decoder, c.stream.substr(0, c.stream.size() - 1), piece), c.payload);
      EXPECT_FALSE(decoder.Ended());
      // The last byte ends it; what follows is not read.
      EXPECT_EQ(Decode(decoder, c.stream.substr(c.stream.size() - 1) + "3\r\nabc\r\nzz\r\n", piece), "");
      EXPECT_TRUE(decoder.Ended());
    }
  }
}

TEST(HttpChunked, FailsOnMalformedChunks) {
  const char* cases[] = {
      "zz\r\n",                  // not hex
      "\r\n",                    // no size
      " 5\r\nhello\r\n",         // blank before the size
      "5x\r\nhello\r\n",         // junk after it
      "2\r\nabX\r\n",            // chunk without its CRLF
      "2\r\nab\r\r\n",           // CR CR LF
      "10000000000000000\r\n",   // past 64 bits
      "1;0123456789abcdefghij\r\n",  // size line past max_line
      "0\r\nT: 0123456789abcdefghij\r\n\r\n",  // trailer line past max_line
  };
  for (const char* stream : cases) {
    SCOPED_TRACE(stream);
    for (const size_t piece : {size_t(1), size_t(64)}) {
      // With a max_line of 20, the size line of 22 characters and the trailer line of 23 are too
      // long. The row past 64 bits has only 17 digits, so it fails on its value and not on its
      // length.
      ChunkedDecoder decoder(20);
      EXPECT_THROW(Decode(decoder, stream, piece), Exception);
      EXPECT_THROW(Decode(decoder, "0\r\n\r\n", 5), Exception);  // spent
    }
  }
}

// There are two ways to fail: a well-formed size larger than the room answers false, while
// malformed text throws. Digits are hex, so "10" is 16 and just fits a room of 16, and "11" is 17
// and does not. Overflow goes by value, not by the number of digits: 22 digits that come to 1 are
// accepted.
TEST(HttpChunked, ParsesSizesUpToTheRoomLeft) {
  const uint64_t most = std::numeric_limits<uint64_t>::max();
  const struct {
    const char* line;
    uint64_t room;
    bool fits;
    uint64_t size;
  } cases[] = {
      {"10", 16, true, 16},
      {"11", 16, false, 0},
      {"0", 0, true, 0},
      {"1", 0, false, 0},
      {"ffffffffffffffff", most, true, most},
      {"0000000000000000000001 ; x", most, true, 1},
      {"10000000000000000", most, false, 0},
      {"fffffffffffffff0", most - 1, true, most - 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    uint64_t size = 0;
    EXPECT_EQ(ParseChunkSize(c.line, c.room, size), c.fits);
    if (c.fits) {
      EXPECT_EQ(size, c.size);
    }
  }
  uint64_t size = 0;
  EXPECT_THROW((void)ParseChunkSize("5 x", most, size), Exception);
}

// A chunked stream whose chunks split part headers, bodies and delimiters, chained into
// the multipart reader, gives the parts of the stream itself.
TEST(HttpChunked, FeedsAMultipartStreamSplitAcrossChunks) {
  // The counted body is "first", CR LF and "!!", 9 bytes in all, so the count has to carry on
  // across chunk borders.
  const std::string stream =
      "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: 9\r\n\r\nfirst\r\n!!\r\n"
      "--frame\r\nContent-Type: image/jpeg\r\n\r\nsecond\r\n"
      "--frame\r\nContent-Type: image/png\r\n\r\nthird\r\n--frame--\r\n";
  for (const size_t chunk : {size_t(1), size_t(7), size_t(19)}) {
    std::string chunked;
    for (size_t at = 0; at < stream.size(); at += chunk) {
      // Room for 16 hex digits, CR LF and the terminating zero, 19 bytes at most.
      char size[20];
      snprintf(size, sizeof size, "%zx\r\n", std::min(chunk, stream.size() - at));
      chunked += size + stream.substr(at, chunk) + "\r\n";
    }
    chunked += "0\r\n\r\n";
    // Starts at 1 because the exact check at the end needs one-byte pieces. The steps of three
    // only thin out the sizes tried.
    for (size_t piece = 1; piece <= chunked.size(); piece += 3) {
      SCOPED_TRACE("chunks of " + std::to_string(chunk) + ", pieces of " + std::to_string(piece));
      ChunkedDecoder decoder;
      MultipartReader reader("frame");
      std::vector<Part> parts;
      std::vector<uint8_t> body;
      for (size_t at = 0; at < chunked.size(); at += piece) {
        // The payload goes straight into the reader from inside the decoder's Feed, run by run, so
        // one piece may feed the reader several times or not at all.
        decoder.Feed(Bytes(chunked) + at, std::min(piece, chunked.size() - at),
                     [&](const uint8_t* run, size_t count) { reader.Feed(run, count); });
        if (!reader.HasNewPart()) continue;
        Part part;
        reader.TakeNewest(body, &part.type);
        part.body.assign(body.begin(), body.end());
        parts.push_back(part);
      }
      EXPECT_TRUE(decoder.Ended());
      EXPECT_TRUE(reader.Ended());
      const std::vector<Part> all = {
          {"image/jpeg", "first\r\n!!"}, {"image/jpeg", "second"}, {"image/png", "third"}};
      // A larger piece can finish several parts before the reader is asked, and those before the
      // newest are then lost.
      EXPECT_TRUE(testing::IsSubsequence(parts, all));
      ASSERT_FALSE(parts.empty());
      EXPECT_EQ(parts.back(), all.back());
      if (piece == 1) {
        EXPECT_EQ(parts, all);
      }
    }
  }
}

}  // namespace
}  // namespace shotfeed
