// Error information for automation callers, and the guard that keeps every exception
// on this side of a COM boundary.
//
// Commands and property accessors of the control follow one error convention; inside a
// member of TFormShotfeedImpl write
//
//   return ReportError([&]() -> HRESULT { ...; return S_OK; });
//
// (TFormShotfeedImpl::ReportError is com::ReportError with IID_IShotfeed and
// CLSID_FormShotfeed). Write out-parameters only at the end of the body: when an
// Exception is raised they must stay untouched.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <new>
#include <string>

#include "core/exception.h"

namespace shotfeed::com {

// Publishes error information for the calling thread (SetErrorInfo): `guid` as the
// interface that raised it, the ProgID registered for `clsid` as source (none when the
// class is not registered), `message` in the ANSI code page as description. No help
// file, no help context. Does nothing when no error object can be made.
void PublishErrorInfo(REFGUID guid, REFCLSID clsid, const std::string& message) noexcept;

// Runs `body` (returning an HRESULT). A shotfeed::Exception becomes error information
// and DISP_E_EXCEPTION; an allocation failure E_OUTOFMEMORY; anything else E_UNEXPECTED.
template <class Body>
HRESULT Guard(REFGUID guid, REFCLSID clsid, Body&& body) noexcept {
  try {
    return body();
  } catch (const Exception& e) {
    PublishErrorInfo(guid, clsid, e.Message());
    return DISP_E_EXCEPTION;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// The error convention of automation methods: Guard with the interface's IID as error
// GUID and the class's registered ProgID as source.
template <class Body>
HRESULT ReportError(REFIID iid, REFCLSID clsid, Body&& body) noexcept {
  return Guard(iid, clsid, static_cast<Body&&>(body));
}

}  // namespace shotfeed::com
