// Broken and hostile JPEG bodies, made from small pictures of libjpeg's own compressor
// by editing their markers, for the decoder's tests and the control's tests under Wine.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/image/jpeg_decoder.h"
#include "tests/support/image_jpeg_fixture.h"

namespace shotfeed::testing {

using Bytes = std::vector<std::uint8_t>;

// A solid w x h picture of colour `c`, baseline or progressive.
inline Bytes SolidJpeg(int width, int height, Rgb c, bool progressive = false, bool grey = false) {
  return MakeJpeg(width, height, [c](int, int) { return c; }, grey, 90, progressive);
}

// The same, arithmetic-coded.
inline Bytes ArithmeticJpeg(int width, int height, Rgb c, bool progressive = false, bool grey = false) {
  return MakeJpeg(width, height, [c](int, int) { return c; }, grey, 90, progressive,
                  [](jpeg_compress_struct& cinfo) { cinfo.arith_code = TRUE; });
}

// The side of the largest square picture the decoder takes in this build.
inline int SideAtPixelCap() {
  int side = 1;
  while (std::uint64_t(side + 1) * std::uint64_t(side + 1) <= JpegDecoder::kMaxPixels) ++side;
  return side;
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

// Pokes new sides into the frame header (baseline or progressive, Huffman or arithmetic).
inline Bytes WithClaimedSize(Bytes jpeg, int width, int height) {
  std::size_t at = std::string::npos;
  for (const std::uint8_t frame : {0xC0, 0xC2, 0xC9, 0xCA})
    if (at == std::string::npos) at = FindMarker(jpeg, frame);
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

// A grey side x side progressive picture followed by more scans of the AC coefficients,
// Ss 1 to Se 63, one with each of `approximations` (Ah << 4 | Al). Each codes every block
// as end-of-block runs, with a table of two codes, "0" for a run of 16384 and more (14
// bits follow) and "10" for a single block: a first scan adds nothing, a refinement scan
// (the picture has none of its own, all its AC coefficients are 0) adds no correction bit.
inline Bytes WithEmptyAcScans(const std::vector<std::uint8_t>& approximations, int side) {
  Bytes jpeg = SolidJpeg(side, side, Rgb{128, 128, 128}, /*progressive=*/true, /*grey=*/true);
  const std::size_t eoi = jpeg.size() - 2;
  Bytes extra = Segment(0xC4, Bytes{0x10, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x00});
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
  for (const std::uint8_t approximation : approximations) {
    Bytes scan = Segment(0xDA, Bytes{1, 1, 0x00, 1, 63, approximation});  // component 1
    PutBits(scan, bits);
    extra.insert(extra.end(), scan.begin(), scan.end());
  }
  return Insert(jpeg, eoi, extra);
}

// First scans that add nothing, over and over.
inline Bytes ScanBomb(int scans, int side = 8) {
  return WithEmptyAcScans(std::vector<std::uint8_t>(static_cast<std::size_t>(scans), 0x00), side);
}

// A progression the library finds consistent, however long: the AC coefficients start
// again at Al 13 and are refined bit by bit to Al 0, again and again, `scans` in all.
inline Bytes ConsistentRefinementBomb(int scans, int side) {
  std::vector<std::uint8_t> approximations;
  while (approximations.size() < static_cast<std::size_t>(scans)) {
    approximations.push_back(0x0D);
    for (int ah = 13; ah >= 1 && approximations.size() < static_cast<std::size_t>(scans); --ah)
      approximations.push_back(static_cast<std::uint8_t>(ah << 4 | (ah - 1)));
  }
  return WithEmptyAcScans(approximations, side);
}

// Refinement scans (Ah 1, Al 0) of coefficients the picture's own scans have completed,
// the same one over and over: fewer than the scan limit, each walking the whole picture.
inline Bytes RefinementBomb(int scans, int side = 8) {
  return WithEmptyAcScans(std::vector<std::uint8_t>(static_cast<std::size_t>(scans), 0x10), side);
}

// An arithmetic-coded progressive grey side x side picture whose last scan, a refinement
// of every AC coefficient (Ah 1, Al 0), comes `scans` times more. The picture is solid, so
// the scan refines nothing and decodes the same every time, a few bytes for the whole
// picture; the library only warns of the inconsistent progression.
inline Bytes ArithmeticRefinementBomb(int scans, int side) {
  const Bytes jpeg = ArithmeticJpeg(side, side, Rgb{128, 128, 128}, /*progressive=*/true, /*grey=*/true);
  std::size_t last = jpeg.size() - 2;  // a marker's 0xFF is never stuffed: 0xFF 0xDA is a scan header
  while (last > 0 && !(jpeg[last] == 0xFF && jpeg[last + 1] == 0xDA)) --last;
  const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(last), jpeg.end() - 2);
  Bytes extra;
  for (int i = 0; i < scans; ++i) extra.insert(extra.end(), scan.begin(), scan.end());
  return Insert(jpeg, jpeg.size() - 2, extra);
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

// An arithmetic-coded width x height colour picture of noise at quality 100 without
// subsampling, about 3 bytes a pixel; with a restart marker after each row of blocks when
// `restarts`.
inline Bytes ArithmeticNoise(int width, int height, bool restarts) {
  const auto noise = [](int x, int y) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    h = (h ^ (h >> 13)) * 0x5BD1E995u;
    h ^= h >> 15;
    const auto byte = [h](int shift) { return static_cast<std::uint8_t>(h >> shift); };
    return Rgb{byte(0), byte(8), byte(16)};
  };
  return MakeJpeg(width, height, noise, false, 100, false, [restarts](jpeg_compress_struct& cinfo) {
    cinfo.arith_code = TRUE;
    for (int i = 0; i < cinfo.num_components; ++i) {
      cinfo.comp_info[i].h_samp_factor = 1;
      cinfo.comp_info[i].v_samp_factor = 1;
    }
    if (restarts) cinfo.restart_in_rows = 1;
  });
}

// The same, side x side (a multiple of 8), as valid as it is large: near 50 MB for 4096 x
// 4096, made in an instant from one strip of 8 rows. After a restart marker arithmetic
// decoding starts afresh, so the strip's coded data, repeated between restart markers,
// makes every row of the picture.
inline Bytes LargeArithmeticNoise(int side) {
  const Bytes strip = ArithmeticNoise(side, 8, /*restarts=*/true);
  const std::size_t sos = FindMarker(strip, 0xDA);
  const std::size_t data = sos + 2 + (std::size_t{strip[sos + 2]} << 8 | strip[sos + 3]);
  const std::size_t end = EndOfScanData(strip, sos);
  const Bytes head(strip.begin(), strip.begin() + static_cast<std::ptrdiff_t>(data));
  Bytes jpeg = WithClaimedSize(head, side, side);
  const int rows = side / 8;
  jpeg.reserve(jpeg.size() + (end - data + 2) * static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    if (row > 0) {
      jpeg.push_back(0xFF);
      jpeg.push_back(static_cast<std::uint8_t>(0xD0 + (row - 1) % 8));  // RST0 to RST7 in turn
    }
    jpeg.insert(jpeg.end(), strip.begin() + static_cast<std::ptrdiff_t>(data),
                strip.begin() + static_cast<std::ptrdiff_t>(end));
  }
  jpeg.push_back(0xFF);
  jpeg.push_back(0xD9);
  return jpeg;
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
      {"scan bomb", ScanBomb(5000), false, "walk the picture"},
      {"tiny body declaring a huge progressive picture", TinyHugeProgressive(), false, "cannot hold"},
      {"huge progressive picture over the working memory", PaddedHugeProgressive(), false,
       "Backing store"},
      {"truncated scan data before an end-of-image marker", TruncatedScan(good), false,
       "premature end of data segment"},
      {"picture without its quantisation tables", WithoutQuantTables(good), false,
       "Quantization table"},
      // 94 scans and the picture's own 6 stay within the scan limit.
      {"refinement scans repeated", RefinementBomb(94, 2048), false, "Inconsistent progression"},
      // At the pixel cap of a 32-bit host; a larger side costs the old decoder over a second.
      {"a consistent progression that refines again and again", ConsistentRefinementBomb(94, 4096), false,
       "walk the picture"},
      {"arithmetic-coded picture", ArithmeticJpeg(320, 240, Rgb{40, 200, 40}), false, "arithmetic-coded"},
      {"arithmetic-coded scan data cut before an end-of-image marker",
       TruncatedScan(ArithmeticNoise(64, 48, /*restarts=*/false)), false, "arithmetic-coded"},
      {"tiny arithmetic-coded body declaring a huge picture",
       WithClaimedSize(ArithmeticJpeg(8, 8, Rgb{128, 128, 128}), 8192, 8192), false, "arithmetic-coded"},
      {"arithmetic-coded refinement scans repeated", ArithmeticRefinementBomb(94, 2048), false,
       "arithmetic-coded"},
      {"extraneous bytes before a marker", WithBytesBeforeEnd(good), true, ""},
  };
}

}  // namespace shotfeed::testing
