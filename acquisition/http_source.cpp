// Source kind 1: a JPEG snapshot fetched over HTTP once per tick.
#include "acquisition/sets.h"

#include "core/exception.h"

namespace shotfeed {

std::int32_t T_SETS::OpenHttp() {
  // At most one buffer and one decoder at a time: the old ones go before the new ones
  // are made. The decoder comes before the client, so a failure leaves nothing open.
  jpeg_.reset();
  buffer_ = std::vector<std::uint8_t>();
  jpeg_ = std::make_unique<JpegDecoder>();
  http_ = std::make_unique<HttpClient>(login_, password_);
  return StateOk;  // nothing is sent before the first tick
}

void T_SETS::FetchAndShow() {
  if (!http_) return;
  if (!jpeg_) throw Exception("no JPEG decoder");
  http_->Get(query_, buffer_);  // leaves exactly the reply body
  if (view_ == nullptr) {
    Bitmap unseen;
    jpeg_->Decode(buffer_.data(), buffer_.size(), unseen);
    return;
  }
  // Straight into the image's spare rows; the shown picture stays until this one is whole.
  jpeg_->Decode(buffer_.data(), buffer_.size(), view_->Spare());
  view_->ShowSpare();
}

}  // namespace shotfeed
