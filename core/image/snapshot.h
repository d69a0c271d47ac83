// A snapshot as it is shown: its own size, its JPEG body and its pixels at the scale they
// were decoded at. A snapshot is decoded at about the size it is drawn, and its body is
// kept to decode it again when a device needs more pixels (a grown form, a printer, a
// metafile). The image of the form holds one and draws from it; the acquisition side
// decodes each new snapshot into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/image/bitmap.h"

namespace shotfeed {

class JpegDecoder;

class Snapshot {
 public:
  // The size a picture of its own size `own` is drawn at.
  using DrawnSize = std::function<PictureSize(PictureSize own)>;

  // Who takes the pixels that Cover decodes again. The screen keeps them: they become the
  // shown picture. A printer or a metafile draws them once: they stay in the spare, which
  // the next snapshot is decoded into, so printing never holds a third picture.
  enum class Use { Keep, Once };

  Snapshot();
  ~Snapshot();
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  // Decodes the JPEG `body` at the scale that covers `drawn` of its own size, into the
  // spare, then shows it: the picture shown so far becomes the spare. The body is kept
  // only when it was decoded smaller than its own size. Raises Exception for a body that
  // does not decode; the shown picture stays.
  void Decode(const std::vector<std::uint8_t>& body, const DrawnSize& drawn);
  void Clear() noexcept;

  bool Empty() const noexcept { return shown_.Empty(); }
  // The size the fit rule takes, whatever scale the pixels were decoded at.
  PictureSize Own() const noexcept { return own_; }
  const Bitmap& Shown() const noexcept { return shown_; }
  bool KeepsBody() const noexcept { return !body_.empty(); }
  // The bytes its two pictures and its body hold, reserve included.
  std::size_t Footprint() const noexcept {
    return shown_.pixels.capacity() + spare_.pixels.capacity() + body_.capacity();
  }

  // Pixels that cover `need` in both directions: the shown ones when they do or are the
  // whole picture, otherwise the body decoded again at the scale that covers `need`,
  // taken as `use` says. A body that no longer decodes (memory) is dropped, so it is
  // tried once per picture; the shown pixels serve then.
  const Bitmap& Cover(PictureSize need, Use use) noexcept;

 private:
  void KeepBody(const std::vector<std::uint8_t>& body) noexcept;

  Bitmap shown_;
  Bitmap spare_;
  PictureSize own_;
  std::vector<std::uint8_t> body_;        // empty unless the shown pixels are a reduced scale
  std::unique_ptr<JpegDecoder> decoder_;  // made when first needed
};

}  // namespace shotfeed
