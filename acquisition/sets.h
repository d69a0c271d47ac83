// The acquisition object: the one place that holds the frame source's parameters, the
// live source (capture window or HTTP client), the frame bitmap and the frame count.
// Everything runs on the control's apartment thread, so nothing here takes a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/components.h"
#include "core/http/http_client.h"
#include "core/image/bitmap.h"
#include "core/image/jpeg_decoder.h"

namespace shotfeed {

// Source kinds. Any other value is stored as given; Open and Obtain then answer -1.
constexpr std::uint8_t SourceCapture = 0;
constexpr std::uint8_t SourceHttp = 1;

// State values of Open and Obtain.
constexpr std::int32_t StateOk = 1;
constexpr std::int32_t StateFailed = 0;
constexpr std::int32_t StateUnsupported = -1;

class T_SETS {
 public:
  T_SETS();
  ~T_SETS();  // Closes first; an error of that Close is dropped
  T_SETS(const T_SETS&) = delete;
  T_SETS& operator=(const T_SETS&) = delete;

  // The object's state, for reading. It changes only through the setters, Attach/Detach
  // and the operations below, which keep the invariants: Frame always exists, at most
  // one of CaptureWnd and Http is set, neither after Close.
  std::uint8_t Source() const noexcept { return source_; }
  std::uint16_t FrameHeight() const noexcept { return frame_height_; }
  std::uint16_t FrameWidth() const noexcept { return frame_width_; }
  std::uintptr_t CaptureWnd() const noexcept { return capture_wnd_; }
  const HttpClient* Http() const noexcept { return http_.get(); }
  const Bitmap& Frame() const noexcept { return frame_; }
  TimerComponent* Ticker() const noexcept { return ticker_; }
  PanelComponent* Host() const noexcept { return host_; }
  ImageComponent* View() const noexcept { return view_; }
  StatusBarComponent* Status() const noexcept { return status_; }
  std::int32_t Shots() const noexcept { return shots_; }
  const std::string& Query() const noexcept { return query_; }
  const std::string& Login() const noexcept { return login_; }
  const std::string& Password() const noexcept { return password_; }
  const std::vector<std::uint8_t>& Buffer() const noexcept { return buffer_; }
  const JpegDecoder* Jpeg() const noexcept { return jpeg_.get(); }
  const void* Owner() const noexcept { return owner_; }

  // Parameter setters: Close, then store the argument cut to the field's width. When
  // Close raises, nothing is stored.
  void SetSource(std::int32_t type);
  void SetHeight(std::int32_t height);
  void SetWidth(std::int32_t width);
  void SetQuery(std::string query);
  void SetLogin(std::string login);
  void SetPassword(std::string password);

  // Closes, opens the chosen source and starts the timer with `interval` ms (taken as
  // its unsigned 32-bit pattern). Answers 1 open, 0 device not connected, -1 unknown
  // source kind; the timer runs in every case. Platform errors reach the caller.
  std::int32_t Open(std::int32_t interval);
  // Stops the timer, releases the capture window or HTTP client, zeroes Shots.
  void Close();
  // Grabs a capture frame into Frame and counts it: 1, 0 (nothing obtained, always for
  // the HTTP source), -1 (unknown source kind). Errors of the copy reach the caller
  // with Frame and Shots unchanged.
  std::int32_t Obtain();
  // Writes Frame as a BMP file: 1 written, 0 not (null or empty path, any error). An
  // existing file is replaced only by a complete new one.
  std::int32_t SaveFrame(const char16_t* path);
  std::int32_t SaveFrame(const std::u16string& path);
  // Drops the frame for an empty bitmap; answers 1.
  std::int32_t ResetFrame();
  // One timer event: timer off, one source step with every error swallowed, timer on,
  // Shots to status panel 1.
  void Tick();

  // The attached form's timer stops; the source stays open.
  void Pause();
  // The attached form's timer runs again, with the interval it has; an HTTP camera that
  // was left alone after time-outs is asked again at the next tick.
  void Continue();
  // True while the attached form's timer runs: only then is there a frame to obtain.
  bool Running() const;

  // The form's creation hands over its components: Ticker, Host, Status, View, Owner.
  // One timer paces the object: the previous form's timer stops and the new one takes
  // over its interval and its enabled flag, so Close and Pause reach every tick. All or
  // nothing: when the hand-over raises, the previous form stays attached with its timer
  // as it was, and the new form's timer is stopped.
  void Attach(const FormComponents& form);
  // The form `owner` is going away. Closes the source if it was opened on that form and
  // forgets that form's components, so nothing touches them once destroyed. When it was
  // the attached form, the most recently created form still alive takes its place and
  // its timer takes over.
  void Detach(const void* owner) noexcept;

  // The platform's capture device; without one, source 0 never connects.
  void SetCaptureLayer(CaptureLayer* capture) { capture_ = capture; }
  // Where the reasons of failing ticks go, and the notes of working ones (a certificate
  // accepted by its pin although expired); without one they go nowhere.
  void SetReasonLog(ReasonLog* reasons) { reasons_ = reasons; }

 private:
  void ResizeFrame();
  std::int32_t OpenCapture();
  void GrabForDisplay();
  std::int32_t GrabAndCopy();
  void ReleaseCapture();
  std::int32_t OpenHttp();
  void FetchAndShow();
  void TellReason(const char* reason) noexcept;  // "" once pictures come again
  void Tell(const std::string& what) noexcept;   // a line of the reason log, naming the source
  void Become(const FormComponents& form) noexcept;
  void ForgetForm(const void* owner) noexcept;

  friend struct SetsTestAccess;  // unit tests put the count next to its wrap

  std::uint8_t source_ = SourceCapture;
  std::uint16_t frame_height_ = 480;
  std::uint16_t frame_width_ = 640;
  std::uintptr_t capture_wnd_ = 0;       // capture window while a device is connected
  std::unique_ptr<HttpClient> http_;     // client while the HTTP source is open
  Bitmap frame_;                         // the last grabbed frame
  TimerComponent* ticker_ = nullptr;     // the attached form's timer; not owned
  PanelComponent* host_ = nullptr;       // parent of the capture window; not owned
  ImageComponent* view_ = nullptr;       // shows each HTTP picture; not owned
  StatusBarComponent* status_ = nullptr;  // panel 1 shows Shots; not owned
  std::int32_t shots_ = 0;               // successful Obtain calls since the last Close
  std::string query_;                    // snapshot URL, ANSI bytes
  std::string login_;                    // Basic authentication user name, ANSI bytes
  std::string password_;                 // Basic authentication password, ANSI bytes
  std::vector<std::uint8_t> buffer_;     // each HTTP reply body
  std::unique_ptr<JpegDecoder> jpeg_;    // checks the bodies no image shows; made at HTTP open
  const void* owner_ = nullptr;          // the attached form, as identity
  CaptureLayer* capture_ = nullptr;
  ReasonLog* reasons_ = nullptr;
  std::string failing_;  // the reason last told while ticks fail; empty while they work
  std::vector<FormComponents> forms_;  // every attached form still alive, oldest first
  const void* opened_on_ = nullptr;  // Owner when the open source was opened
};

// The module's one acquisition object. CreateSets builds it with its defaults (a second
// call keeps the existing one); DestroySets closes and destroys it. Sets() raises
// Exception when it does not exist.
void CreateSets();
void DestroySets() noexcept;
bool SetsExist() noexcept;
T_SETS& Sets();

}  // namespace shotfeed
