// The commands of IShotfeed (Ping lives with the object itself).
#include "control/control_object.h"

namespace shotfeed {

using namespace ShotfeedProj_TLB;

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetSource(int) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetHeight(int) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetWidth(int) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Connect(int, VARIANT*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Pause() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::ObtainData(VARIANT*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SaveToFile(BSTR, VARIANT*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::ClearData() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Continue() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::DeConnect() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::Refresh() { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetHttpQuery(BSTR) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetLogin(BSTR) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::SetPassword(BSTR) { return E_NOTIMPL; }

}  // namespace shotfeed
