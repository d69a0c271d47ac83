// The commands of IShotfeed: thin wrappers over the module's acquisition object, each
// inside the error convention, and Ping, which answers that the control is there.
#include <string>

#include "acquisition/sets.h"
#include "control/control_object.h"
#include "core/exception.h"
#include "platform/text/code_page.h"

namespace shotfeed {

using namespace ShotfeedProj_TLB;

namespace {

// The path stays the host's UTF-16 text, so names outside the ANSI code page work.
std::u16string PathText(BSTR text) {
  static_assert(sizeof(OLECHAR) == sizeof(char16_t), "automation strings are UTF-16");
  if (text == nullptr) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

// An out-parameter: written whole, the caller's old content neither read nor freed.
void WriteState(VARIANT* state, std::int32_t value) noexcept {
  V_VT(state) = VT_I4;
  V_I4(state) = value;
}

}  // namespace

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetSource(int Type) {
  return ReportError([&]() -> HRESULT {
    Sets().SetSource(Type);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetHeight(int Height) {
  return ReportError([&]() -> HRESULT {
    Sets().SetHeight(Height);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetWidth(int Width) {
  return ReportError([&]() -> HRESULT {
    Sets().SetWidth(Width);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Connect(int Interval, VARIANT* State) {
  if (State == nullptr) return E_POINTER;  // nothing is done for a call without its answer
  return ReportError([&]() -> HRESULT {
    T_SETS& sets = Sets();
    sets.Close();
    const std::int32_t state = sets.Open(Interval);
    WriteState(State, state);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Pause() {
  return ReportError([&]() -> HRESULT {
    Sets().Pause();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::ObtainData(VARIANT* State) {
  if (State == nullptr) return E_POINTER;
  return ReportError([&]() -> HRESULT {
    T_SETS& sets = Sets();
    // A stopped timer means no running source: nothing is grabbed.
    const std::int32_t state = sets.Running() ? sets.Obtain() : StateFailed;
    WriteState(State, state);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SaveToFile(BSTR Patch, VARIANT* State) {
  if (State == nullptr) return E_POINTER;
  return ReportError([&]() -> HRESULT {
    const std::int32_t state = Sets().SaveFrame(PathText(Patch));
    WriteState(State, state);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::ClearData() {
  return ReportError([&]() -> HRESULT {
    Sets().ResetFrame();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Continue() {
  return ReportError([&]() -> HRESULT {
    Sets().Continue();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::DeConnect() {
  return ReportError([&]() -> HRESULT {
    Sets().Close();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Refresh() {
  return ReportError([&]() -> HRESULT {
    // Invalidate and paint at once, before the call returns: first this instance's form,
    // then the panel of the most recently created form.
    if (const HWND window = Form().Handle())
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    if (PanelComponent* host = Sets().Host(); host != nullptr) host->Repaint();
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetHttpQuery(BSTR Query) {
  return ReportError([&]() -> HRESULT {
    Sets().SetQuery(text::AnsiFromBstr(Query));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Ping(VARIANT* State) {
  if (!State) return E_POINTER;
  return ReportError([&]() -> HRESULT {
    WriteState(State, 1);
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetLogin(BSTR Login) {
  return ReportError([&]() -> HRESULT {
    Sets().SetLogin(text::AnsiFromBstr(Login));
    return S_OK;
  });
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetPassword(BSTR Password) {
  return ReportError([&]() -> HRESULT {
    Sets().SetPassword(text::AnsiFromBstr(Password));
    return S_OK;
  });
}

}  // namespace shotfeed
