#include "platform/com/dispatch_call.h"

#include <cstdarg>

namespace shotfeed::com {
namespace {

// wvsprintfA writes at most 1024 characters; every trace line is far shorter than the buffer.
void WriteTrace(const char* format, ...) noexcept {
  char line[520];
  va_list args;
  va_start(args, format);
  wvsprintfA(line, format, args);
  va_end(args);
  OutputDebugStringA(line);
}

}  // namespace

void TraceDispatchCall(DISPID id, HRESULT hr, const VARIANT* result, UINT argError) noexcept {
  const unsigned vt = result ? static_cast<unsigned>(V_VT(result)) : static_cast<unsigned>(VT_NULL);
  WriteTrace("Inv(%d) %s, 0x%lX, retVT(0x%X), ErrArg(%d)\n", static_cast<int>(id), FAILED(hr) ? "FL" : "OK",
             static_cast<unsigned long>(hr), vt, static_cast<int>(argError));
}

HRESULT DispatchDriver::Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) noexcept {
  // Kept on the stack, not in the driver: a callee may raise another call through this
  // driver from inside its handler, which must not clear the outer call's record.
  EXCEPINFO exception{};
  UINT argError = 0;
  HRESULT hr = E_POINTER;
  if (target_) {
    hr = target_->Invoke(id, IID_NULL, locale_, flags, params, result, &exception, &argError);
    // The record is filled only with DISP_E_EXCEPTION; its strings are ours to free then.
    if (hr == DISP_E_EXCEPTION) {
      if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
      SysFreeString(exception.bstrSource);
      SysFreeString(exception.bstrDescription);
      SysFreeString(exception.bstrHelpFile);
    }
  }
  TraceDispatchCall(id, hr, result, argError);
  return hr;
}

}  // namespace shotfeed::com
