// What a failed call left in this thread's error slot, read out as values.
#pragma once

#include <oleauto.h>

#include <string>

namespace shotfeed::test {

struct PublishedError {
  bool present = false;
  GUID guid = GUID_NULL;
  std::wstring source, description, help_file;
  bool null_description = false;
  DWORD help_context = 1;
};

// Takes what the error slot of this thread holds, and empties it.
inline PublishedError TakeErrorInfo() {
  PublishedError seen;
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return seen;
  seen.present = true;
  BSTR source = nullptr, description = nullptr, help = nullptr;
  info->GetGUID(&seen.guid);
  info->GetSource(&source);
  info->GetDescription(&description);
  info->GetHelpFile(&help);
  info->GetHelpContext(&seen.help_context);
  seen.source = source ? source : L"";
  seen.null_description = description == nullptr;
  seen.description = description ? description : L"";
  seen.help_file = help ? help : L"";
  SysFreeString(source);
  SysFreeString(description);
  SysFreeString(help);
  info->Release();
  return seen;
}

}  // namespace shotfeed::test
