// Late-bound calls that the control makes on a host's dispatch interfaces (events to
// sinks, reads of ambient properties), each leaving one trace line on the debugger output.
#pragma once

#include <windows.h>
#include <oaidl.h>

namespace shotfeed::com {

// Performs calls on its current target. The target is set for each call and cleared
// afterwards; the driver holds no reference on it, so the caller keeps it alive.
class DispatchDriver {
 public:
  void SetTarget(IDispatch* target) noexcept { target_ = target; }

  // IDispatch::Invoke on the target with IID_NULL and the system default locale. The
  // exception record and the faulting-argument index start at zero; on DISP_E_EXCEPTION
  // the callee's deferred fill-in runs and the record's strings are freed, since the
  // record is not used further. Writes one trace line and gives Invoke's result back.
  // E_POINTER without a target (traced like any failed call).
  HRESULT Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) noexcept;

 private:
  IDispatch* target_ = nullptr;
  LCID locale_ = LOCALE_SYSTEM_DEFAULT;
};

// Writes "Inv(<id>) OK|FL, 0x<hr>, retVT(0x<vt>), ErrArg(<n>)\n" with OutputDebugStringA.
// `result` null (no result wanted) traces as variant type 1.
void TraceDispatchCall(DISPID id, HRESULT hr, const VARIANT* result, UINT argError) noexcept;

}  // namespace shotfeed::com
