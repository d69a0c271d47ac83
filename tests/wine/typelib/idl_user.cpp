// What a user's C++ build does with the shipped ShotfeedProj.idl: compile the header
// widl writes from it and call the control through it.
#include <windows.h>

#include "ShotfeedProj.h"

HRESULT UseControl(IShotfeed* control) {
  VARIANT state;
  VariantInit(&state);
  HRESULT hr = control->put_AxBorderStyle(afbRaised);
  if (SUCCEEDED(hr)) hr = control->Connect(500, &state);
  IFontDisp* font = nullptr;
  if (SUCCEEDED(hr)) hr = control->get_Font(&font);
  if (font) font->Release();
  const GUID* ids[] = {&IID_IShotfeed, &DIID_IShotfeedEvents, &CLSID_FormShotfeed, &LIBID_ShotfeedProj};
  return ids[0] ? hr : E_FAIL;
}
