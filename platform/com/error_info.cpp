/*
 * Fills an error object through ICreateErrorInfo, then queries it for the IErrorInfo that
 * SetErrorInfo takes, so the thread sees it only once complete.
 */
#include "platform/com/error_info.h"

#include "platform/com/handles.h"
#include "platform/text/code_page.h"

namespace shotfeed::com {

void PublishErrorInfo(REFGUID guid, REFCLSID clsid, const std::string& message) noexcept {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.Receive()))) return;
  create->SetGUID(guid);
  TaskString progId;
  if (SUCCEEDED(ProgIDFromCLSID(clsid, progId.Receive())) && progId.Get()) create->SetSource(progId.Get());
  Bstr description(text::BstrFromAnsi(message));
  create->SetDescription(description.Get() ? description.Get() : const_cast<LPOLESTR>(L""));
  ComPtr<IErrorInfo> info;
  // SetErrorInfo takes a reference of its own, so the object outlives both local pointers.
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.ReceiveVoid()))) SetErrorInfo(0, info.Get());
}

}  // namespace shotfeed::com
