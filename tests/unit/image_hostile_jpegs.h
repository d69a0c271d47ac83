// Broken and hostile JPEG bodies, made from small pictures of libjpeg's own compressor
// by editing their markers, for the decoder's tests and the control's tests under Wine.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/image_jpeg_fixture.h"

namespace shotfeed::testing {

using Bytes = std::vector<std::uint8_t>;

// A solid w x h picture of colour `c`, baseline or progressive.
inline Bytes SolidJpeg(int width, int height, Rgb c, bool progressive = false, bool grey = false) {
  return MakeJpeg(width, height, [c](int, int) { return c; }, grey, 90, progressive);
}

// Offset of the first marker 0xFF `code` at a segment boundary, or npos.
inline std::size_t FindMarker(const Bytes& jpeg, std::uint8_t code) {
  std::size_t i = 2;  // after SOI
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    if (jpeg[i + 1] == code) return i;
    if (jpeg[i + 1] == 0xDA) break;  // entropy-coded data follows: no more segments to walk
    i += 2 + (std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
  }
  return std::string::npos;
}

inline Bytes Segment(std::uint8_t code, const Bytes& payload) {
  const std::size_t length = payload.size() + 2;
  Bytes out{0xFF, code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline Bytes Insert(Bytes jpeg, std::size_t at, const Bytes& what) {
  jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), what.begin(), what.end());
  return jpeg;
}

// Pokes new sides into the frame header (baseline or progressive).
inline Bytes WithClaimedSize(Bytes jpeg, int width, int height) {
  std::size_t at = FindMarker(jpeg, 0xC0);
  if (at == std::string::npos) at = FindMarker(jpeg, 0xC2);
  if (at == std::string::npos) return {};
  jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
  jpeg[at + 6] = static_cast<std::uint8_t>(height);
  jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
  jpeg[at + 8] = static_cast<std::uint8_t>(width);
  return jpeg;
}

// Appends a bit string to `out` as entropy-coded bytes: 0xFF is followed by a stuffed 0x00,
// and the last byte is padded with 1 bits.
inline void PutBits(Bytes& out, const std::vector<bool>& bits) {
  for (std::size_t i = 0; i < bits.size(); i += 8) {
    std::uint8_t byte = 0;
    for (std::size_t b = 0; b < 8; ++b) byte = static_cast<std::uint8_t>(byte << 1 | (i + b < bits.size() ? bits[i + b] : 1));
    out.push_back(byte);
    if (byte == 0xFF) out.push_back(0x00);
  }
}

// A grey side x side progressive picture followed by `scans` more scans that add
// nothing: each codes the AC coefficients of every block as end-of-block runs, with a
// table of two codes, "0" for a run of 16384 and more (14 bits follow) and "10" for a
// single block.
inline Bytes ScanBomb(int scans, int side = 8) {
  Bytes jpeg = SolidJpeg(side, side, Rgb{128, 128, 128}, /*progressive=*/true, /*grey=*/true);
  const std::size_t eoi = jpeg.size() - 2;
  Bytes extra = Segment(0xC4, Bytes{0x10, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x00});
  const Bytes sos = Segment(0xDA, Bytes{1, 1, 0x00, 1, 63, 0x00});  // component 1, Ss 1, Se 63
  const long blocks = static_cast<long>((side + 7) / 8) * ((side + 7) / 8);
  std::vector<bool> bits;
  for (long left = blocks; left > 0;) {
    if (left >= 16384) {
      const long run = left > 32767 ? 32767 : left;
      bits.push_back(false);
      for (int b = 13; b >= 0; --b) bits.push_back(((run - 16384) >> b) & 1);
      left -= run;
    } else {
      bits.push_back(true);
      bits.push_back(false);
      --left;
    }
  }
  Bytes scan = sos;
  PutBits(scan, bits);
  for (int i = 0; i < scans; ++i) extra.insert(extra.end(), scan.begin(), scan.end());
  return Insert(jpeg, eoi, extra);
}

// A body of a few hundred bytes that declares a progressive picture of 8192 x 8192.
inline Bytes TinyHugeProgressive() {
  return WithClaimedSize(SolidJpeg(8, 8, Rgb{128, 128, 128}, true, true), 8192, 8192);
}

// Where the entropy-coded data of the scan whose header starts at `sos` ends: at the
// first marker that is neither a stuffed 0xFF nor a restart marker.
inline std::size_t EndOfScanData(const Bytes& jpeg, std::size_t sos) {
  std::size_t i = sos + 2 + (std::size_t{jpeg[sos + 2]} << 8 | jpeg[sos + 3]);
  for (; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] != 0x00 && (jpeg[i + 1] < 0xD0 || jpeg[i + 1] > 0xD7)) return i;
  return jpeg.size();
}

// The same, with enough bytes for every block (in comments after the first scan), so
// that only the bound of the library's working memory can refuse its 128 MiB of
// coefficients.
inline Bytes PaddedHugeProgressive() {
  const Bytes jpeg = TinyHugeProgressive();
  Bytes padding;
  for (int i = 0; i < 3; ++i) {
    const Bytes comment = Segment(0xFE, Bytes(65000, 'x'));
    padding.insert(padding.end(), comment.begin(), comment.end());
  }
  return Insert(jpeg, EndOfScanData(jpeg, FindMarker(jpeg, 0xDA)), padding);
}

// Scan data cut short and closed with an end-of-image marker.
inline Bytes TruncatedScan(const Bytes& good) {
  const std::size_t sos = FindMarker(good, 0xDA);
  Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(sos + (good.size() - sos) / 3));
  cut.push_back(0xFF);
  cut.push_back(0xD9);
  return cut;
}

// The picture without its quantisation tables.
inline Bytes WithoutQuantTables(Bytes jpeg) {
  for (std::size_t at = FindMarker(jpeg, 0xDB); at != std::string::npos; at = FindMarker(jpeg, 0xDB)) {
    const std::size_t length = 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    jpeg.erase(jpeg.begin() + static_cast<std::ptrdiff_t>(at),
               jpeg.begin() + static_cast<std::ptrdiff_t>(at + length));
  }
  return jpeg;
}

// Zero bytes between the scan data and the end-of-image marker, as some cameras send.
inline Bytes WithBytesBeforeEnd(const Bytes& good) {
  return Insert(good, good.size() - 2, Bytes(16, 0x00));
}

// One row of the table of bodies the control and the decoder must refuse or show.
struct HostileCase {
  const char* name;
  Bytes body;
  bool shown;                // false: refused, the last good picture stays
  const char* message_part;  // in the decoder's message when refused
};

// `good` is a baseline colour picture the bodies are made from where they need one.
inline std::vector<HostileCase> HostileCases(const Bytes& good) {
  return {
      {"scan bomb", ScanBomb(5000), false, "more scans"},
      {"tiny body declaring a huge progressive picture", TinyHugeProgressive(), false, "cannot hold"},
      {"huge progressive picture over the working memory", PaddedHugeProgressive(), false,
       "Backing store"},
      {"truncated scan data before an end-of-image marker", TruncatedScan(good), false,
       "premature end of data segment"},
      {"picture without its quantisation tables", WithoutQuantTables(good), false,
       "Quantization table"},
      {"extraneous bytes before a marker", WithBytesBeforeEnd(good), true, ""},
  };
}

}  // namespace shotfeed::testing
