// IPersistStreamInit and IPersistStorage: the form's saved properties (see
// core/component_stream/form_state.h) in a host's stream, or in the "Contents" stream of
// a host's storage. Loading reads and checks the whole component before the form is
// touched; a stream failure answers with the stream's own error, any other fault with
// error information (GUID_NULL, the ProgID as source) and DISP_E_EXCEPTION.
#include <string>

#include "control/control_object.h"
#include "core/component_stream/form_state.h"
#include "core/exception.h"
#include "platform/com/stream_bytes.h"
#include "platform/forms/module.h"
#include "platform/text/code_page.h"

namespace shotfeed {

using namespace ShotfeedProj_TLB;
namespace cs = component_stream;

namespace {

constexpr wchar_t kContents[] = L"Contents";

std::u16string Utf16(const std::string& ansi) {
  const std::wstring wide = text::AnsiToWide(ansi);
  return std::u16string(wide.begin(), wide.end());
}

std::string Ansi(const std::u16string& text) {
  return text.empty() ? std::string() : text::WideToAnsi(std::wstring(text.begin(), text.end()));
}

// One-byte text in a stream is in the ANSI code page, as the class library writes it.
const cs::NarrowDecoder kAnsiDecoder = [](const std::string& bytes) { return Utf16(bytes); };

cs::FormState SavedStateOf(const forms::Form& form) {
  cs::FormState state;
  RECT bounds{};
  if (form.Handle() != nullptr && GetWindowRect(form.Handle(), &bounds)) {
    state.width = bounds.right - bounds.left;
    state.height = bounds.bottom - bounds.top;
  }
  state.autoScroll = form.AutoScroll;
  state.autoSize = form.AutoSize;
  state.axBorderStyle = static_cast<uint8_t>(form.AxBorderStyle());
  state.borderWidth = form.BorderWidth();
  state.caption = Utf16(form.Caption());
  state.color = form.Color();
  state.doubleBuffered = form.DoubleBuffered;
  state.dropTarget = form.DropTarget;
  state.enabled = form.Enabled();
  const forms::FontSpec& font = form.Font();
  state.font.charset = font.charset;
  state.font.color = font.color;
  state.font.height = font.height;
  state.font.name = Utf16(font.name);
  state.font.bold = font.bold;
  state.font.italic = font.italic;
  state.font.underline = font.underline;
  state.font.strikeout = font.strikeout;
  state.helpFile = Utf16(form.HelpFile);
  state.keyPreview = form.KeyPreview();
  state.printScale = form.PrintScale;
  state.scaled = form.PixelsPerInch != 0;
  state.pixelsPerInch = PixelsPerInchOf(form);
  return state;
}

// The font first: making it is the one step that can fail, and then nothing has changed.
// The border style before the extent, since a new frame keeps the window's size. While
// the control is in place the container's rectangle decides its size, not the stream.
void Apply(forms::Form& form, const cs::FormState& state, bool sizeFromStream) {
  forms::FontSpec font;
  font.charset = state.font.charset;
  font.color = state.font.color;
  font.height = state.font.height;
  font.name = Ansi(state.font.name);
  font.bold = state.font.bold;
  font.italic = state.font.italic;
  font.underline = state.font.underline;
  font.strikeout = state.font.strikeout;
  form.SetFont(font);
  form.SetAxBorderStyle(static_cast<forms::BorderStyle>(state.axBorderStyle));
  if (sizeFromStream && form.Handle() != nullptr)
    SetWindowPos(form.Handle(), nullptr, 0, 0, state.width, state.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  form.AutoScroll = state.autoScroll;
  form.AutoSize = state.autoSize;
  form.SetBorderWidth(state.borderWidth);
  form.SetCaption(Ansi(state.caption));
  form.SetColor(state.color);
  form.DoubleBuffered = state.doubleBuffered;
  form.DropTarget = state.dropTarget;
  form.SetEnabled(state.enabled);
  form.HelpFile = Ansi(state.helpFile);
  form.SetKeyPreview(state.keyPreview);
  form.PrintScale = state.printScale;
  // Not scaled wins, as with the Scaled property; scaled without a value takes the screen's.
  form.PixelsPerInch =
      !state.scaled ? 0 : state.pixelsPerInch != 0 ? state.pixelsPerInch : forms::ScreenPixelsPerInch();
}

// The persistence guard: the stream's own failure when there was one, otherwise the
// error convention with GUID_NULL.
template <class Io, class Body>
HRESULT Persist(const Io& io, Body&& body) noexcept {
  return com::Guard(GUID_NULL, CLSID_FormShotfeed, [&]() -> HRESULT {
    try {
      return body();
    } catch (const Exception&) {
      if (FAILED(io.Failure())) return io.Failure();
      throw;
    }
  });
}

}  // namespace

HRESULT TFormShotfeedImpl::LoadFrom(IStream* stream, bool streamIsOurs) {
  com::StreamSource source(stream);
  return Persist(source, [&]() -> HRESULT {
    forms::Form& form = Form();
    const cs::LoadedForm loaded =
        cs::ReadFormState(source, SavedStateOf(form), kAnsiDecoder,
                          streamIsOurs ? cs::AfterComponent::Nothing : cs::AfterComponent::HostData);
    const HRESULT back = source.GiveBack(loaded.unread);
    if (FAILED(back)) return back;
    Apply(form, loaded.state, !in_place_active_);
    TakeExtentFromForm();
    font_.Refresh(form);
    dirty_ = false;
    return S_OK;
  });
}

HRESULT TFormShotfeedImpl::SaveTo(IStream* stream) {
  com::StreamSink sink(stream);
  return Persist(sink, [&]() -> HRESULT {
    cs::WriteFormState(SavedStateOf(Form()), sink);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetClassID(CLSID* id) {
  if (!id) return E_POINTER;
  *id = CLSID_FormShotfeed;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::IsDirty() { return dirty_ ? S_OK : S_FALSE; }

// IPersistStreamInit -----------------------------------------------------------------

// The form is in its default state from its creation on; InitNew only starts a clean
// record. After a Load it is out of order.
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::InitNew() {
  if (loaded_from_stream_) return E_UNEXPECTED;
  dirty_ = false;
  return S_OK;
}

// The host's stream may hold its own data after ours: the seek pointer is left just
// past the component.
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  const HRESULT hr = LoadFrom(stream, false);
  if (SUCCEEDED(hr)) loaded_from_stream_ = true;
  return hr;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Save(IStream* stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  const HRESULT hr = SaveTo(stream);
  if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
  return hr;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetSizeMax(ULARGE_INTEGER* size) {
  if (!size) return E_POINTER;
  cs::CountingSink counter;
  struct NoFailure {
    HRESULT Failure() const noexcept { return S_OK; }
  };
  return Persist(NoFailure{}, [&]() -> HRESULT {
    cs::WriteFormState(SavedStateOf(Form()), counter);
    size->QuadPart = counter.count;
    return S_OK;
  });
}

// IPersistStorage: Uninitialized -> (InitNew | Load) -> Normal -> Save -> NoScribble ->
// SaveCompleted -> Normal; HandsOffStorage from Normal or NoScribble -> HandsOff ->
// SaveCompleted with a storage -> Normal.

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::InitNew(IStorage* storage) {
  if (!storage) return E_POINTER;
  if (storage_mode_ != StorageMode::Uninitialized) return CO_E_ALREADYINITIALIZED;
  storage->AddRef();
  *storage_.Receive() = storage;
  storage_mode_ = StorageMode::Normal;
  dirty_ = false;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Load(IStorage* storage) {
  if (!storage) return E_POINTER;
  if (storage_mode_ != StorageMode::Uninitialized) return CO_E_ALREADYINITIALIZED;
  com::ComPtr<IStream> contents;
  HRESULT hr = storage->OpenStream(kContents, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, contents.Receive());
  if (FAILED(hr)) return hr;
  hr = LoadFrom(contents.Get(), true);
  if (FAILED(hr)) return hr;
  storage->AddRef();
  *storage_.Receive() = storage;
  storage_mode_ = StorageMode::Normal;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Save(IStorage* storage, BOOL sameAsLoad) {
  if (!storage) return E_POINTER;
  if (storage_mode_ != StorageMode::Normal) return E_UNEXPECTED;
  com::ComPtr<IStream> contents;
  HRESULT hr = storage->CreateStream(kContents, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                     contents.Receive());
  if (FAILED(hr)) return hr;
  hr = SaveTo(contents.Get());
  if (FAILED(hr)) return hr;
  storage_mode_ = StorageMode::NoScribble;
  if (sameAsLoad) dirty_ = false;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SaveCompleted(IStorage* storage) {
  if (storage_mode_ == StorageMode::HandsOff && !storage) return E_INVALIDARG;
  if (storage_mode_ != StorageMode::NoScribble && storage_mode_ != StorageMode::HandsOff) return E_UNEXPECTED;
  if (storage) {
    storage->AddRef();
    *storage_.Receive() = storage;
  }
  storage_mode_ = StorageMode::Normal;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::HandsOffStorage() {
  if (storage_mode_ != StorageMode::Normal && storage_mode_ != StorageMode::NoScribble) return E_UNEXPECTED;
  storage_.Reset();
  storage_mode_ = StorageMode::HandsOff;
  return S_OK;
}

}  // namespace shotfeed
