#include "acquisition/sets.h"

#include <utility>

#include "core/exception.h"
#include "core/file/replace_file.h"
#include "core/http/url.h"
#include "core/image/bmp_writer.h"

namespace shotfeed {

T_SETS::T_SETS() { frame_.format = PixelFormat::Bgr24; }

T_SETS::~T_SETS() {
  try {
    Close();
  } catch (...) {
    // Module unload: nobody is left to tell.
  }
}

void T_SETS::SetSource(std::int32_t type) {
  Close();
  source_ = static_cast<std::uint8_t>(type);  // low 8 bits
}

void T_SETS::SetHeight(std::int32_t height) {
  Close();
  frame_height_ = static_cast<std::uint16_t>(height);  // low 16 bits
}

void T_SETS::SetWidth(std::int32_t width) {
  Close();
  frame_width_ = static_cast<std::uint16_t>(width);  // low 16 bits
}

void T_SETS::SetQuery(std::string query) {
  Close();
  query_ = std::move(query);
}

void T_SETS::SetLogin(std::string login) {
  Close();
  login_ = std::move(login);
}

void T_SETS::SetPassword(std::string password) {
  Close();
  password_ = std::move(password);
}

std::int32_t T_SETS::Open(std::int32_t interval) {
  Close();
  ResizeFrame();
  std::int32_t state = StateUnsupported;
  switch (source_) {
    case SourceCapture:
      state = OpenCapture();
      break;
    case SourceHttp:
      state = OpenHttp();
      break;
    default:
      break;
  }
  if (capture_wnd_ != 0 || http_) opened_on_ = owner_;
  // The timer runs whatever the state: ticks with nothing open refresh the count.
  if (ticker_ != nullptr) {
    ticker_->SetInterval(static_cast<std::uint32_t>(interval));  // two's-complement pattern
    ticker_->SetEnabled(true);
  }
  return state;
}

void T_SETS::Close() {
  if (ticker_ != nullptr) ticker_->SetEnabled(false);
  if (capture_wnd_ != 0) {
    ReleaseCapture();
    capture_wnd_ = 0;
  }
  http_.reset();
  shots_ = 0;
  opened_on_ = nullptr;
}

std::int32_t T_SETS::Obtain() {
  std::int32_t state = StateUnsupported;
  switch (source_) {
    case SourceCapture:
      state = GrabAndCopy();
      break;
    case SourceHttp:
      state = StateFailed;  // HTTP pictures go to View, never into Frame
      break;
    default:
      break;
  }
  if (state == StateOk) {
    shots_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(shots_) + 1u);  // wraps
  }
  return state;
}

std::int32_t T_SETS::SaveFrame(const char16_t* path) {
  return SaveFrame(path != nullptr ? std::u16string(path) : std::u16string());
}

std::int32_t T_SETS::SaveFrame(const std::u16string& path) {
  if (path.empty()) return 0;
  try {
    const std::vector<std::uint8_t> file = EncodeBmp(frame_);  // empty frame: 0 bytes
    return WriteFileByReplacing(path, file.data(), file.size()) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

std::int32_t T_SETS::ResetFrame() {
  frame_ = Bitmap();  // pixel format unset until the next grab
  return 1;
}

void T_SETS::Tick() {
  // Off while working: the next tick comes one interval after this one ends.
  if (ticker_ != nullptr) ticker_->SetEnabled(false);
  try {
    switch (source_) {
      case SourceCapture:
        GrabForDisplay();
        break;
      case SourceHttp:
        FetchAndShow();
        break;
      default:
        break;
    }
    if (!failing_.empty()) TellReason("");
  } catch (const std::exception& error) {
    // A failed step is silent to the host: the picture shown stays, the next tick tries
    // again. Only the reason is told, when it changes.
    TellReason(error.what());
  } catch (...) {
    TellReason("an unexpected error");
  }
  if (ticker_ != nullptr) ticker_->SetEnabled(true);
  if (status_ != nullptr) status_->SetPanelText(1, std::to_string(shots_));
}

void T_SETS::TellReason(const char* reason) noexcept {
  try {
    if (failing_ == reason) return;
    failing_ = reason;
    Tell(failing_.empty() ? std::string("pictures arrive again") : failing_);
  } catch (...) {
    // Telling is a courtesy: a tick never fails for it.
  }
}

void T_SETS::Tell(const std::string& what) noexcept {
  try {
    if (reasons_ == nullptr) return;
    const std::string source = source_ == SourceHttp ? UrlForDisplay(query_) : std::string("capture device");
    reasons_->Write("ShotfeedProj: " + source + ": " + what);
  } catch (...) {
  }
}

void T_SETS::Pause() {
  if (ticker_ != nullptr) ticker_->SetEnabled(false);
}

void T_SETS::Continue() {
  if (http_) http_->TryNow();  // a camera left alone after time-outs is asked at the next tick
  if (ticker_ != nullptr) ticker_->SetEnabled(true);
}

bool T_SETS::Running() const { return ticker_ != nullptr && ticker_->Enabled(); }

namespace {

// One timer paces the object: `next` takes over the flag and interval of `previous`,
// which stops; a timer of an older form left running would go on calling Tick where
// neither Close nor Pause reach it. The new timer starts before the old one stops, so
// when it cannot start both stay as they were.
void HandOverTimer(TimerComponent* previous, TimerComponent* next) {
  if (previous == nullptr || next == nullptr || previous == next) return;
  const bool enabled = previous->Enabled();
  const std::uint32_t interval = previous->Interval();
  const bool next_enabled = next->Enabled();
  const std::uint32_t next_interval = next->Interval();
  try {
    next->SetInterval(interval);
    next->SetEnabled(enabled);
    previous->SetEnabled(false);
  } catch (...) {
    try {
      next->SetEnabled(next_enabled);
      next->SetInterval(next_interval);
    } catch (...) {
      // Stopping is what matters, and a stopped timer cannot fail to stay stopped.
    }
    throw;
  }
}

}  // namespace

void T_SETS::Attach(const FormComponents& form) {
  // Everything that can fail comes before the first change.
  forms_.reserve(forms_.size() + 1);
  HandOverTimer(ticker_, form.ticker);
  ForgetForm(form.owner);
  forms_.push_back(form);
  Become(form);
}

void T_SETS::ForgetForm(const void* owner) noexcept {
  for (auto it = forms_.begin(); it != forms_.end(); ++it) {
    if (it->owner == owner) {
      forms_.erase(it);
      return;
    }
  }
}

void T_SETS::Become(const FormComponents& form) noexcept {
  ticker_ = form.ticker;
  host_ = form.host;
  status_ = form.status;
  view_ = form.view;
  owner_ = form.owner;
}

void T_SETS::Detach(const void* owner) noexcept {
  if (owner == nullptr) return;
  if (opened_on_ == owner && (capture_wnd_ != 0 || http_)) {
    try {
      Close();
    } catch (...) {
      // The capture window is a child of that form's panel and goes with it; the
      // client is ours to drop. Either way no handle outlives the form.
      capture_wnd_ = 0;
      http_.reset();
      shots_ = 0;
      opened_on_ = nullptr;
    }
  }
  ForgetForm(owner);
  if (owner_ != owner) return;
  const FormComponents next = forms_.empty() ? FormComponents{} : forms_.back();
  try {
    HandOverTimer(ticker_, next.ticker);  // the leaving form's timer is still there
  } catch (...) {
    // A timer that cannot start leaves the object paused on the remaining form.
    try {
      ticker_->SetEnabled(false);
    } catch (...) {
      // That timer goes with its form.
    }
  }
  Become(next);
}

void T_SETS::ResizeFrame() {
  const std::uint64_t pixels = std::uint64_t{frame_width_} * frame_height_;
  // 65535 x 65535 x 3 bytes would overflow a 32-bit size and ask for gigabytes.
  if (pixels > JpegDecoder::kMaxPixels) {
    throw Exception("frame of " + std::to_string(frame_width_) + " x " +
                    std::to_string(frame_height_) + " pixels exceeds the limit of " +
                    std::to_string(JpegDecoder::kMaxPixels >> 20) + " Mi pixels");
  }
  const std::size_t bytes = Bitmap::StrideOf(frame_width_) * frame_height_;
  if (frame_.width != frame_width_ || frame_.height != frame_height_ || frame_.pixels.size() != bytes) {
    frame_.pixels.assign(bytes, 0);
  }
  frame_.height = frame_height_;
  frame_.width = frame_width_;
  frame_.format = PixelFormat::Bgr24;
}

namespace {
// A plain pointer, never an object with a destructor: at process exit the C runtime runs
// the module's static destructors after the layers below are gone, so only the unit
// finalization may close and destroy the acquisition object.
T_SETS* g_sets = nullptr;
}  // namespace

void CreateSets() {
  if (!g_sets) g_sets = new T_SETS();
}

void DestroySets() noexcept {
  delete g_sets;
  g_sets = nullptr;
}

bool SetsExist() noexcept { return g_sets != nullptr; }

T_SETS& Sets() {
  if (!g_sets) throw Exception("the acquisition object does not exist");
  return *g_sets;
}

}  // namespace shotfeed
