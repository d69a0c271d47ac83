// Source kind 0: a capture device behind the platform's capture layer.
#include "acquisition/sets.h"

namespace shotfeed {

std::int32_t T_SETS::OpenCapture() {
  // No form yet means no panel to hold the capture window.
  if (capture_ == nullptr || Host == nullptr) return StateFailed;
  CaptureWnd = capture_->Open(Host->WindowHandle(), FrameWidth, FrameHeight);
  return CaptureWnd != 0 ? StateOk : StateFailed;
}

void T_SETS::GrabForDisplay() {
  if (capture_ != nullptr && CaptureWnd != 0) capture_->GrabForDisplay(CaptureWnd);
}

std::int32_t T_SETS::GrabAndCopy() {
  if (capture_ == nullptr || CaptureWnd == 0) return StateFailed;
  // Into a fresh bitmap first, so a refused or failed copy leaves Frame as it was.
  Bitmap grabbed;
  if (!capture_->GrabAndCopy(CaptureWnd, grabbed)) return StateFailed;
  grabbed.format = PixelFormat::Bgr24;
  Frame = std::move(grabbed);
  return StateOk;
}

void T_SETS::ReleaseCapture() {
  if (capture_ != nullptr) capture_->Release(CaptureWnd);
}

}  // namespace shotfeed
