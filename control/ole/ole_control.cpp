// IOleControl: no mnemonics, the container's ambient properties read back when it
// announces a change, and event freezing that only counts.
#include "control/control_object.h"

#include "platform/com/dispatch_call.h"

namespace shotfeed {

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::GetControlInfo(CONTROLINFO* info) {
  if (!info) return E_POINTER;
  info->cb = sizeof *info;
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

// With no mnemonics, none can match.
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::OnMnemonic(MSG* msg) { return msg ? S_OK : E_INVALIDARG; }

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::OnAmbientPropertyChange(DISPID id) {
  const bool all = id == DISPID_UNKNOWN;
  if (!all && id != DISPID_AMBIENT_BACKCOLOR && id != DISPID_AMBIENT_FORECOLOR && id != DISPID_AMBIENT_FONT)
    return S_OK;
  com::ComPtr<IDispatch> ambient;
  if (!SiteAs(IID_IDispatch, ambient)) return S_OK;
  // The form keeps its own stored colour and font; the values are read, as the
  // container expects, and not applied.
  if (all || id == DISPID_AMBIENT_BACKCOLOR) ReadAmbient(ambient.Get(), DISPID_AMBIENT_BACKCOLOR);
  if (all || id == DISPID_AMBIENT_FORECOLOR) ReadAmbient(ambient.Get(), DISPID_AMBIENT_FORECOLOR);
  if (all || id == DISPID_AMBIENT_FONT) ReadAmbient(ambient.Get(), DISPID_AMBIENT_FONT);
  return S_OK;
}

void TFormShotfeedImpl::ReadAmbient(IDispatch* ambient, DISPID id) noexcept {
  VARIANT value;
  VariantInit(&value);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  com::DispatchDriver driver;
  driver.SetTarget(ambient);
  driver.Invoke(id, DISPATCH_PROPERTYGET, &none, &value);
  VariantClear(&value);
}

// Events are delivered whether the container has frozen them or not, so there is
// nothing to keep of its freezing.
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::FreezeEvents(BOOL) { return S_OK; }

}  // namespace shotfeed
