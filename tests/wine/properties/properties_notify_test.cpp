// The ask-write-notify walk of the real control's properties, with property-notification
// sinks of the test's own: who is asked, who is told, and a refusal that changes nothing.
//
// Usage: properties_notify_test <path of ShotfeedProj.dll>
#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>
#include <windows.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "tests/wine/harness/com_ref.h"
#include "tests/wine/harness/harness.h"
#include "tests/wine/properties/properties_support.h"

namespace {

using namespace shotfeed::test::properties;

// The ask-write-notify walk over two sinks.
void NotificationWalk() {
  IShotfeed* control = NewControl();
  if (!CHECK(control != nullptr)) return;
  Text before(L"before");
  CHECK_HR(control->put_Caption(before.b), S_OK);  // no sink yet: allowed, written
  Text read;
  CHECK_HR(control->get_Caption(&read.b), S_OK);
  CHECK(read.str() == L"before");

  std::vector<std::string> log;
  NotifySink first("a", log), second("b", log);
  // What the form holds when each sink is called: the old caption while asked, the new
  // one when told.
  std::vector<std::wstring> seen;
  auto look = [&](const char*, DISPID) {
    Text now;
    control->get_Caption(&now.b);
    seen.push_back(now.str());
  };
  first.probe = look;
  Connection one(control, &first);
  Connection two(control, &second);

  Text after(L"after");
  CHECK_HR(control->put_Caption(after.b), S_OK);
  CHECK_LOG(log, "a edit -518", "b edit -518", "a changed -518", "b changed -518");
  CHECK(seen == (std::vector<std::wstring>{L"before", L"after"}));

  // The same value again is asked for and announced all the same.
  log.clear();
  CHECK_HR(control->put_Caption(after.b), S_OK);
  CHECK_LOG(log, "a edit -518", "b edit -518", "a changed -518", "b changed -518");

  // The second sink refuses the caption alone; other properties still change.
  log.clear();
  second.answer = S_FALSE;
  second.only = DISPID_CAPTION;
  CHECK_HR(control->put_AutoSize(VARIANT_TRUE), S_OK);
  CHECK_LOG(log, "a edit 3", "b edit 3", "a changed 3", "b changed 3");
  second.only = DISPID_UNKNOWN;

  // Refusal by the second sink: the first was asked, nobody is told, nothing written.
  log.clear();
  Text refused(L"refused");
  CHECK_HR(control->put_Caption(refused.b), S_FALSE);
  CHECK_LOG(log, "a edit -518", "b edit -518");
  Text still;
  CHECK_HR(control->get_Caption(&still.b), S_OK);
  CHECK(still.str() == L"after");

  // Refusal by the first sink ends the walk there.
  log.clear();
  second.answer = S_OK;
  first.answer = S_FALSE;
  CHECK_HR(control->put_Color(0x000000FF), S_FALSE);
  CHECK_LOG(log, "a edit -501");
  OLE_COLOR color = 0;
  CHECK_HR(control->get_Color(&color), S_OK);
  CHECK(color == 0x8000000F);

  // Failures and other answers count as consent; only S_FALSE refuses.
  for (HRESULT answer : {E_FAIL, E_NOTIMPL, static_cast<HRESULT>(2)}) {
    log.clear();
    first.answer = answer;
    CHECK_HR(control->put_BorderWidth(2), S_OK);
    CHECK_LOG(log, "a edit 5", "b edit 5", "a changed 5", "b changed 5");
  }
  first.answer = S_OK;

  // Getters send nothing.
  log.clear();
  long width = 0;
  CHECK_HR(control->get_BorderWidth(&width), S_OK);
  CHECK(width == 2);
  CHECK(log.empty());

  // A disconnected sink hears no more.
  one.Close();
  log.clear();
  CHECK_HR(control->put_KeyPreview(VARIANT_TRUE), S_OK);
  CHECK_LOG(log, "b edit 6", "b changed 6");
  two.Close();
  CHECK(first.Refs() == 0 && second.Refs() == 0);
  CHECK(control->Release() == 0);
}

// Each of the other setters with a sink: its own dispatch ID, asked then told; refused
// without a change.
void EverySetterNotifies() {
  IShotfeed* control = NewControl();
  if (!CHECK(control != nullptr)) return;
  std::vector<std::string> log;
  NotifySink sink("s", log);
  Connection connection(control, &sink);
  Text text(L"x");
  struct Row {
    const char* name;
    DISPID id;
    std::function<HRESULT()> put;
  };
  const Row rows[] = {
      {"AxBorderStyle", 4, [&] { return control->put_AxBorderStyle(afbNone); }},
      {"BorderWidth", 5, [&] { return control->put_BorderWidth(1); }},
      {"Caption", -518, [&] { return control->put_Caption(text.b); }},
      {"Color", -501, [&] { return control->put_Color(0x00102030); }},
      {"PixelsPerInch", 7, [&] { return control->put_PixelsPerInch(30); }},  // ignored value, still notified
      {"PrintScale", 8, [&] { return control->put_PrintScale(poNone); }},
      {"HelpFile", 12, [&] { return control->put_HelpFile(text.b); }},
  };
  for (const Row& row : rows) {
    const std::string id = std::to_string(row.id);
    log.clear();
    sink.answer = S_OK;
    HRESULT hr = row.put();
    if (!Check(hr == S_OK && log == std::vector<std::string>{"s edit " + id, "s changed " + id}, "setter walk",
               __FILE__, __LINE__))
      std::printf("  %s: %s, heard %s\n", row.name, HexResult(hr).c_str(), Joined(log).c_str());
    log.clear();
    sink.answer = S_FALSE;
    hr = row.put();
    if (!Check(hr == S_FALSE && log == std::vector<std::string>{"s edit " + id}, "refused setter", __FILE__, __LINE__))
      std::printf("  %s refused: %s, heard %s\n", row.name, HexResult(hr).c_str(), Joined(log).c_str());
  }
  // A refused Boolean leaves the form's value.
  VARIANT_BOOL on = 0;
  CHECK_HR(control->put_AutoSize(VARIANT_TRUE), S_FALSE);
  CHECK_HR(control->get_AutoSize(&on), S_OK);
  CHECK(on == VARIANT_FALSE);
  connection.Close();
  CHECK(sink.Refs() == 0);
  CHECK(control->Release() == 0);
}

void Run(const shotfeed::test::ServerDll& dll) {
  if (!CHECK(SUCCEEDED(dll.Register()))) return;
  NotificationWalk();
  EverySetterNotifies();
}

}  // namespace

int main(int argc, char** argv) { return shotfeed::test::RunWithDll(argc, argv, "properties_notify_test", Run); }
