#include "platform/com/error_info.h"

#include <climits>

#include "platform/com/handles.h"

namespace shotfeed::com {
namespace {

// The message as UTF-16 from the ANSI code page; an empty BSTR (never null) for an
// empty message, null only when memory runs out.
BSTR WideFromAnsi(const std::string& text) noexcept {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return SysAllocString(L"");
  const int length = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (wide <= 0) return SysAllocString(L"");
  BSTR result = SysAllocStringLen(nullptr, static_cast<UINT>(wide));
  if (result) MultiByteToWideChar(CP_ACP, 0, text.data(), length, result, wide);
  return result;
}

}  // namespace

void PublishErrorInfo(REFGUID guid, REFCLSID clsid, const std::string& message) noexcept {
  ComPtr<ICreateErrorInfo> create;
  if (FAILED(CreateErrorInfo(create.Receive()))) return;
  create->SetGUID(guid);
  TaskString progId;
  if (SUCCEEDED(ProgIDFromCLSID(clsid, progId.Receive())) && progId.Get()) create->SetSource(progId.Get());
  Bstr description(WideFromAnsi(message));
  create->SetDescription(description.Get() ? description.Get() : const_cast<LPOLESTR>(L""));
  ComPtr<IErrorInfo> info;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, info.ReceiveVoid()))) SetErrorInfo(0, info.Get());
}

}  // namespace shotfeed::com
