// libjpeg reports fatal errors by calling error_exit, which must not return. We jump
// back with longjmp, so every libjpeg call sits in a plain function below that owns the
// setjmp and holds no object with a destructor: longjmp would skip it.
#include "core/image/jpeg_decoder.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers
#include <cstring>
#include <new>
#include <string>

#include <jpeglib.h>
#include <jerror.h>  // after jpeglib.h: its list of messages depends on jconfig.h

#include "core/exception.h"

namespace shotfeed {
namespace {

// What bounds JpegDecoder::kMaxPixels in a 32-bit host: two pictures at the cap, 3 bytes a
// pixel (the snapshot's shown one and its spare, which a full decode for printing also
// uses), the library's memory, and four bodies at the 64 MiB reply body cap that can live
// at once on a stream: the part being received, the newest complete one, the tick's
// buffer and the snapshot's kept copy. 416 MiB in all.
constexpr std::uint64_t kPairAtTheCap = 2 * 3 * JpegDecoder::kMaxPixels +
                                        std::uint64_t{JpegDecoder::kMaxWorkingMemory} + 4 * (std::uint64_t{64} << 20);
static_assert(sizeof(void*) != 4 || kPairAtTheCap <= (std::uint64_t{416} << 20),
              "two pictures at the pixel cap and four bodies must stay under 512 MiB in a 32-bit host");

struct ErrorManager {
  jpeg_error_mgr pub;  // first member: libjpeg hands callbacks a pointer to it
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  int scan;              // the scan whose work was counted last
  std::uint64_t walked;  // coefficient widths walked per block so far, summed over blocks
};

// A whole progression walks each coefficient of a block about three times; a body whose
// scans would walk the picture more often than this is refused. Repeated refinements of
// coefficients already complete are consistent to the library and cost it like any scan.
constexpr std::uint64_t kMaxWalks = 8;
// A scan over few coefficients still costs its walk over every block.
constexpr int kLeastScanWidth = 8;

ErrorManager* ErrorsOf(j_common_ptr cinfo) {
  return reinterpret_cast<ErrorManager*>(cinfo->err);
}

// Warnings after which the picture is not what was sent: entropy-coded data that ends
// early, runs into a marker or cannot be read, where the library would fill the rest with
// grey and report success; and a progression that repeats or overlaps refinement scans
// (or sends AC before DC), which no encoder writes: the library reads each such scan's
// bits into coefficients already complete, walking the whole picture every time. Other
// warnings (extraneous bytes before a marker, which cameras send) leave the picture whole.
bool LosesPictureData(int msg_code) {
  switch (msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_JPEG_EOF:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
      return true;
    default:
      return false;
  }
}

void Refuse(j_common_ptr cinfo, const char* text) {
  ErrorManager* errors = ErrorsOf(cinfo);
  std::snprintf(errors->message, sizeof errors->message, "%s", text);
  std::longjmp(errors->jump, 1);
}

extern "C" {

// Messages go into our buffer, never to stderr: the host owns the console, if any.
static void OnOutputMessage(j_common_ptr cinfo) {
  (*cinfo->err->format_message)(cinfo, ErrorsOf(cinfo)->message);
}

static void OnErrorExit(j_common_ptr cinfo) {
  OnOutputMessage(cinfo);
  std::longjmp(ErrorsOf(cinfo)->jump, 1);
}

// Level -1 is a corrupt-data warning; higher levels are trace messages.
static void OnEmitMessage(j_common_ptr cinfo, int msg_level) {
  if (msg_level >= 0) return;
  if (LosesPictureData(cinfo->err->msg_code)) OnErrorExit(cinfo);
  if (cinfo->err->num_warnings++ == 0) OnOutputMessage(cinfo);
}

// Called between the steps that absorb a multi-scan picture, so a picture is refused
// as soon as it passes the scan limit, or the work its scans may ask for.
static void OnProgress(j_common_ptr cinfo) {
  const auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number > JpegDecoder::kMaxScans)
    Refuse(cinfo, "more scans than a picture needs");
  ErrorManager* errors = ErrorsOf(cinfo);
  if (dinfo->global_state == 0 || dinfo->comps_in_scan <= 0 || dinfo->input_scan_number == errors->scan) return;
  errors->scan = dinfo->input_scan_number;
  std::uint64_t scanned = 0;
  std::uint64_t all = 0;
  for (int i = 0; i < dinfo->comps_in_scan; ++i) {
    const jpeg_component_info* c = dinfo->cur_comp_info[i];
    scanned += std::uint64_t{c->width_in_blocks} * c->height_in_blocks;
  }
  for (int i = 0; i < dinfo->num_components; ++i) {
    all += std::uint64_t{dinfo->comp_info[i].width_in_blocks} * dinfo->comp_info[i].height_in_blocks;
  }
  const int width = dinfo->Se - dinfo->Ss + 1;
  errors->walked += scanned * std::uint64_t(width > kLeastScanWidth ? width : kLeastScanWidth);
  if (errors->walked > kMaxWalks * DCTSIZE2 * all) Refuse(cinfo, "its scans walk the picture more often than a picture needs");
}

}  // extern "C"

enum class Step { Ok, LibraryError, Arithmetic, TooLarge, TooShort };

}  // namespace

struct JpegDecoder::State {
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  jpeg_progress_mgr progress;
};

namespace {

// Every 8x8 block of every component takes at least one bit of Huffman code (the only
// coding let through), so a body shorter than that cannot hold the picture its header
// declares.
bool HoldsEveryBlock(const jpeg_decompress_struct* cinfo) {
  std::uint64_t blocks = 0;
  for (int i = 0; i < cinfo->num_components; ++i) {
    const jpeg_component_info& c = cinfo->comp_info[i];
    blocks += std::uint64_t{c.width_in_blocks} * std::uint64_t{c.height_in_blocks};
  }
  return std::uint64_t{cinfo->src->bytes_in_buffer} >= (blocks + 7) / 8;
}

// Makes a fresh decompressor and reads the header up to the first scan. Whatever the
// outcome, the caller destroys the decompressor afterwards.
Step ReadHeader(jpeg_decompress_struct* cinfo, ErrorManager* errors, jpeg_progress_mgr* progress,
                const unsigned char* data, unsigned long size) {
  std::memset(cinfo, 0, sizeof *cinfo);
  cinfo->err = jpeg_std_error(&errors->pub);
  errors->pub.error_exit = OnErrorExit;
  errors->pub.emit_message = OnEmitMessage;
  errors->pub.output_message = OnOutputMessage;
  errors->message[0] = '\0';
  errors->scan = 0;
  errors->walked = 0;
  if (setjmp(errors->jump)) return Step::LibraryError;
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = JpegDecoder::kMaxWorkingMemory;
  *progress = jpeg_progress_mgr{};
  progress->progress_monitor = OnProgress;
  cinfo->progress = progress;
  jpeg_mem_src(cinfo, data, size);
  jpeg_read_header(cinfo, TRUE);
  // Arithmetic coding has no floor of bits per block, so a few hundred bytes can declare
  // a picture of any size, and its decoding is many times slower than Huffman's. No
  // camera writes it and browsers refuse it: so do we, before the picture takes memory.
  if (cinfo->arith_code) return Step::Arithmetic;
  // Both sides are at most 65500, so the product fits 64 bits but not 32.
  const std::uint64_t pixels =
      std::uint64_t{cinfo->image_width} * std::uint64_t{cinfo->image_height};
  if (pixels > JpegDecoder::kMaxPixels) return Step::TooLarge;
  if (!HoldsEveryBlock(cinfo)) return Step::TooShort;
  cinfo->out_color_space = JCS_EXT_BGR;  // the Bitmap's byte order; grey is expanded
  return Step::Ok;
}

// Starts decompression; a multi-scan picture is read whole here, into the library's
// bounded coefficient buffer.
bool Start(jpeg_decompress_struct* cinfo, ErrorManager* errors) {
  if (setjmp(errors->jump)) return false;
  jpeg_start_decompress(cinfo);
  return true;
}

// Reads every scanline into `out` (rows of `stride` bytes, top to bottom) and finishes.
bool ReadRows(jpeg_decompress_struct* cinfo, ErrorManager* errors, unsigned char* out,
              std::size_t stride) {
  if (setjmp(errors->jump)) return false;
  constexpr JDIMENSION kRowsPerCall = 16;
  JSAMPROW rows[kRowsPerCall];
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION first = cinfo->output_scanline;
    const JDIMENSION count = std::min(kRowsPerCall, cinfo->output_height - first);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = out + std::size_t{first + i} * stride;
    // Only a suspending data source answers 0 rows; ours never suspends.
    if (jpeg_read_scanlines(cinfo, rows, count) == 0) return false;
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

std::string LibraryMessage(const ErrorManager& errors) {
  std::string text = "JPEG picture does not decode";
  if (errors.message[0] != '\0') text += std::string(": ") + errors.message;
  return text;
}

std::string SizeText(const jpeg_decompress_struct& cinfo) {
  return std::to_string(cinfo.image_width) + " x " + std::to_string(cinfo.image_height);
}

// Gives `picture` room for width x height rows. Its buffer is kept when it fits and is
// not far larger; otherwise it goes before the new one is taken, so that the old
// picture, the new one and the library's bounded memory are all a tick ever holds.
void MakeRoom(Bitmap& picture, int width, int height) {
  const std::size_t bytes = Bitmap::StrideOf(width) * static_cast<std::size_t>(height);
  const std::size_t capacity = picture.pixels.capacity();
  if (capacity < bytes || capacity / 2 > bytes) std::vector<std::uint8_t>().swap(picture.pixels);
  picture.pixels.resize(bytes);
  picture.width = width;
  picture.height = height;
  picture.format = PixelFormat::Bgr24;
}

// Releases the libjpeg decompressor on every way out of Decode.
class Session {
 public:
  explicit Session(jpeg_decompress_struct* cinfo) : cinfo_(cinfo) {}
  ~Session() { jpeg_destroy_decompress(cinfo_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

 private:
  jpeg_decompress_struct* cinfo_;
};

}  // namespace

int ScaleDenominatorFor(PictureSize own, PictureSize drawn) {
  for (const int denominator : {8, 4, 2}) {
    const auto scaled = [denominator](int side) { return (std::int64_t{side} + denominator - 1) / denominator; };
    if (scaled(own.width) >= drawn.width && scaled(own.height) >= drawn.height) return denominator;
  }
  return 1;
}

JpegDecoder::JpegDecoder() : state_(new State()) {}

JpegDecoder::~JpegDecoder() = default;

PictureSize JpegDecoder::Decode(const std::uint8_t* data, std::size_t size, Bitmap& picture,
                                const DrawnSize& drawn) {
  picture.width = 0;
  picture.height = 0;
  picture.format = PixelFormat::Unset;
  if (size > ULONG_MAX) {  // 32-bit long on Win64
    picture = Bitmap();
    throw Exception("JPEG body is too large");
  }
  jpeg_decompress_struct& cinfo = state_->cinfo;
  // A fresh decompressor per picture: the library keeps quantisation and Huffman tables
  // from one picture to the next, and a picture lacking its own would use those.
  Session session(&cinfo);
  std::string failure;
  PictureSize own;
  switch (ReadHeader(&cinfo, &state_->errors, &state_->progress, data,
                     static_cast<unsigned long>(size))) {
    case Step::Ok:
      own = PictureSize{static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height)};
      cinfo.scale_num = 1;
      cinfo.scale_denom = drawn ? static_cast<unsigned>(ScaleDenominatorFor(own, drawn(own))) : 1u;
      if (!Start(&cinfo, &state_->errors)) failure = LibraryMessage(state_->errors);
      break;
    case Step::LibraryError:
      failure = LibraryMessage(state_->errors);
      break;
    case Step::Arithmetic:
      failure = "arithmetic-coded JPEG: no camera sends these";
      break;
    case Step::TooLarge:
      failure = "JPEG picture of " + SizeText(cinfo) + " pixels exceeds the limit of " +
                std::to_string(kMaxPixels >> 20) + " Mi pixels";
      break;
    case Step::TooShort:
      failure = "JPEG body of " + std::to_string(size) + " bytes cannot hold a picture of " +
                SizeText(cinfo) + " pixels";
      break;
  }
  if (failure.empty()) {
    try {
      MakeRoom(picture, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    } catch (const std::bad_alloc&) {
      failure = "not enough memory for a JPEG picture of " + SizeText(cinfo) + " pixels";
    }
  }
  if (failure.empty() &&
      !ReadRows(&cinfo, &state_->errors, picture.pixels.data(), picture.Stride())) {
    failure = LibraryMessage(state_->errors);
  }
  if (!failure.empty()) {
    picture = Bitmap();
    throw Exception(failure);
  }
  return own;
}

}  // namespace shotfeed
