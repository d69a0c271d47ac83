#include "core/image/snapshot.h"

#include <cstdint>
#include <new>
#include <utility>

#include "core/image/jpeg_decoder.h"

namespace shotfeed {
namespace {

bool Covers(const Bitmap& pixels, PictureSize need) noexcept {
  return pixels.width >= need.width && pixels.height >= need.height;
}

}  // namespace

Snapshot::Snapshot() = default;

Snapshot::~Snapshot() = default;

void Snapshot::Decode(const std::vector<std::uint8_t>& body, const DrawnSize& drawn) {
  if (!decoder_) decoder_ = std::make_unique<JpegDecoder>();
  const PictureSize own = decoder_->Decode(body.data(), body.size(), spare_, drawn);
  std::swap(shown_, spare_);
  own_ = own;
  // A full-size decode has nothing more to give: its body would never be read.
  if (Covers(shown_, own_))
    std::vector<std::uint8_t>().swap(body_);
  else
    KeepBody(body);
}

// The buffer of the body kept before is reused, unless it is far larger than this one.
// Without memory for the copy the picture is shown all the same, at the scale it has.
void Snapshot::KeepBody(const std::vector<std::uint8_t>& body) noexcept {
  if (body_.capacity() / 2 > body.size()) std::vector<std::uint8_t>().swap(body_);
  try {
    body_.assign(body.begin(), body.end());
  } catch (const std::bad_alloc&) {
    std::vector<std::uint8_t>().swap(body_);
  }
}

void Snapshot::Clear() noexcept {
  shown_ = Bitmap();
  spare_ = Bitmap();
  own_ = PictureSize{};
  std::vector<std::uint8_t>().swap(body_);
}

const Bitmap& Snapshot::Cover(PictureSize need, Use use) noexcept {
  if (body_.empty() || Covers(shown_, need)) return shown_;
  try {
    decoder_->Decode(body_.data(), body_.size(), spare_, [need](PictureSize) { return need; });
  } catch (...) {
    std::vector<std::uint8_t>().swap(body_);
    return shown_;
  }
  if (use == Use::Once) return spare_;
  std::swap(shown_, spare_);
  if (Covers(shown_, own_)) std::vector<std::uint8_t>().swap(body_);
  return shown_;
}

}  // namespace shotfeed
