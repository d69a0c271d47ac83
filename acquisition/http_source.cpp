// Source kind 1: a JPEG snapshot fetched over HTTP once per tick.
#include "acquisition/sets.h"

#include "core/exception.h"
#include "core/http/byte_reader.h"

namespace shotfeed {

namespace {

// Gives back the memory of a body far larger than the usual on every way out of a tick,
// a failed one included.
class SpareTrimmer {
 public:
  explicit SpareTrimmer(std::vector<std::uint8_t>& buffer) : buffer_(buffer) {}
  ~SpareTrimmer() { GiveBackSpare(buffer_); }
  SpareTrimmer(const SpareTrimmer&) = delete;
  SpareTrimmer& operator=(const SpareTrimmer&) = delete;

 private:
  std::vector<std::uint8_t>& buffer_;
};

}  // namespace

std::int32_t T_SETS::OpenHttp() {
  // At most one buffer and one decoder at a time: the old ones go before the new ones
  // are made. The decoder comes before the client, so a failure leaves nothing open.
  jpeg_.reset();
  buffer_ = std::vector<std::uint8_t>();
  jpeg_ = std::make_unique<JpegDecoder>();
  http_ = std::make_unique<HttpClient>(login_, password_);
  failing_.clear();  // a new open tells its reason afresh
  return StateOk;  // nothing is sent before the first tick
}

void T_SETS::FetchAndShow() {
  if (!http_) return;
  if (!jpeg_) throw Exception("no JPEG decoder");
  const SpareTrimmer trimmer(buffer_);
  const std::optional<std::string> fresh = http_->Get(query_, buffer_);  // one picture's bytes
  if (const std::string note = http_->TakeNote(); !note.empty()) Tell(note);
  if (!fresh) return;  // an open stream without a new part: what is shown stays
  const std::string& type = *fresh;
  try {
    if (view_ == nullptr) {  // checked all the same, at the least cost
      Bitmap unseen;
      jpeg_->Decode(buffer_.data(), buffer_.size(), unseen, [](PictureSize) { return PictureSize{}; });
      return;
    }
    // Straight into the image's spare rows, at about the size they are drawn; the shown
    // picture stays until this one is whole.
    ImageComponent& view = *view_;
    view.Picture().Decode(buffer_, [&view](PictureSize own) { return view.DrawnSize(own); });
  } catch (const Exception& refused) {
    // A login page or an error text sent with status 200 is the usual culprit.
    if (!type.empty() && type.compare(0, 6, "image/") != 0) throw Exception("not a JPEG (" + type + ")");
    throw Exception("JPEG refused: " + refused.Message());
  }
  view_->PictureChanged();
}

}  // namespace shotfeed
