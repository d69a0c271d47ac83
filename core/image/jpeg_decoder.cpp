// libjpeg reports fatal errors by calling error_exit, which must not return. We jump
// back with longjmp, so every libjpeg call sits in a plain function below that owns the
// setjmp and holds no object with a destructor: longjmp would skip it.
#include "core/image/jpeg_decoder.h"

#include <climits>
#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE and size_t without including their headers
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "core/exception.h"

namespace shotfeed {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;  // first member: libjpeg hands callbacks a pointer to it
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

ErrorManager* ErrorsOf(j_common_ptr cinfo) {
  return reinterpret_cast<ErrorManager*>(cinfo->err);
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

// Level -1 is a corrupt-data warning. Running out of data is fatal for us: the memory
// source would pad the picture with grey and report success.
static void OnEmitMessage(j_common_ptr cinfo, int msg_level) {
  if (msg_level >= 0) return;  // trace messages
  if (cinfo->err->msg_code == JWRN_JPEG_EOF) OnErrorExit(cinfo);
  if (cinfo->err->num_warnings++ == 0) OnOutputMessage(cinfo);
}

}  // extern "C"

enum class Step { Ok, LibraryError, TooLarge };

}  // namespace

struct JpegDecoder::State {
  jpeg_decompress_struct cinfo;
  ErrorManager errors;
  Bitmap picture;
};

namespace {

bool CreateDecompressor(jpeg_decompress_struct* cinfo, ErrorManager* errors) {
  cinfo->err = jpeg_std_error(&errors->pub);
  errors->pub.error_exit = OnErrorExit;
  errors->pub.emit_message = OnEmitMessage;
  errors->pub.output_message = OnOutputMessage;
  errors->message[0] = '\0';
  if (setjmp(errors->jump)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  return true;
}

// Reads the header and starts decompression; on any outcome but Ok the decompressor
// is back at rest, ready for the next picture.
Step StartDecompress(jpeg_decompress_struct* cinfo, ErrorManager* errors,
                     const unsigned char* data, unsigned long size) {
  errors->message[0] = '\0';
  errors->pub.num_warnings = 0;
  if (setjmp(errors->jump)) {
    jpeg_abort_decompress(cinfo);
    return Step::LibraryError;
  }
  jpeg_mem_src(cinfo, data, size);
  jpeg_read_header(cinfo, TRUE);
  // Both sides are at most 65500, so the product fits 64 bits but not 32.
  const std::uint64_t pixels =
      std::uint64_t{cinfo->image_width} * std::uint64_t{cinfo->image_height};
  if (pixels > JpegDecoder::kMaxPixels) {
    jpeg_abort_decompress(cinfo);
    return Step::TooLarge;
  }
  cinfo->out_color_space = JCS_EXT_BGR;  // the Bitmap's byte order; grey is expanded
  cinfo->scale_num = 1;
  cinfo->scale_denom = 1;
  jpeg_start_decompress(cinfo);
  return Step::Ok;
}

// Reads every scanline into `out` (rows of `stride` bytes, top to bottom) and finishes.
bool ReadScanlines(jpeg_decompress_struct* cinfo, ErrorManager* errors, unsigned char* out,
                   std::size_t stride) {
  if (setjmp(errors->jump)) {
    jpeg_abort_decompress(cinfo);
    return false;
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = out + static_cast<std::size_t>(cinfo->output_scanline) * stride;
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
      // Only a suspending data source answers 0 rows; ours never suspends.
      jpeg_abort_decompress(cinfo);
      return false;
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

std::string LibraryMessage(const ErrorManager& errors) {
  std::string text = "JPEG picture does not decode";
  if (errors.message[0] != '\0') text += std::string(": ") + errors.message;
  return text;
}

}  // namespace

JpegDecoder::JpegDecoder() : state_(new State()) {
  if (!CreateDecompressor(&state_->cinfo, &state_->errors)) {
    throw Exception(LibraryMessage(state_->errors));
  }
}

JpegDecoder::~JpegDecoder() { jpeg_destroy_decompress(&state_->cinfo); }

const Bitmap& JpegDecoder::Decode(const std::uint8_t* data, std::size_t size) {
  Bitmap& picture = state_->picture;
  picture.width = 0;
  picture.height = 0;
  picture.format = PixelFormat::Unset;
  picture.pixels.clear();  // keeps the capacity for the next picture

  if (size > ULONG_MAX) throw Exception("JPEG body is too large");  // 32-bit long on Win64
  switch (StartDecompress(&state_->cinfo, &state_->errors, data,
                          static_cast<unsigned long>(size))) {
    case Step::Ok:
      break;
    case Step::LibraryError:
      throw Exception(LibraryMessage(state_->errors));
    case Step::TooLarge:
      throw Exception("JPEG picture of " + std::to_string(state_->cinfo.image_width) + " x " +
                      std::to_string(state_->cinfo.image_height) +
                      " pixels exceeds the limit of 64 Mi pixels");
  }

  jpeg_decompress_struct& cinfo = state_->cinfo;
  const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * 3;
  try {
    picture.pixels.resize(stride * cinfo.output_height);
  } catch (...) {
    jpeg_abort_decompress(&cinfo);
    picture.pixels.clear();
    throw;
  }
  if (!ReadScanlines(&cinfo, &state_->errors, picture.pixels.data(), stride)) {
    picture.pixels.clear();
    throw Exception(LibraryMessage(state_->errors));
  }
  picture.width = static_cast<int>(cinfo.output_width);
  picture.height = static_cast<int>(cinfo.output_height);
  picture.format = PixelFormat::Bgr24;
  return picture;
}

}  // namespace shotfeed
