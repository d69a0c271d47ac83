// ISimpleFrameSite: the control filters none of the messages of the windows it holds.
#include "control/control_object.h"

namespace shotfeed {

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::PreMessageFilter(HWND, UINT, WPARAM, LPARAM, LRESULT* result, DWORD* cookie) {
  if (result) *result = 0;
  if (cookie) *cookie = 0;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE TFormShotfeedImpl::PostMessageFilter(HWND, UINT, WPARAM, LPARAM, LRESULT* result, DWORD) {
  if (result) *result = 0;
  return S_OK;
}

}  // namespace shotfeed
