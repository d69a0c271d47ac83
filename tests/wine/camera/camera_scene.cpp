/*
 * Puts the control into a host window and drives it through calls by method name, noting what
 * fails. The constructor has to find the form's parts before the image area can be measured on the
 * screen. From then on a picture is recognised by a changed hash of that area.
 */
#include "tests/wine/camera/camera_scene.h"

#include <fstream>

#include "ShotfeedProj_TLB.h"

namespace shotfeed::test {

namespace {

IDispatch* Create(const ServerDll& dll) {
  IDispatch* dispatch = nullptr;
  const HRESULT hr = dll.Create(ShotfeedProj_TLB::CLSID_FormShotfeed, &dispatch);
  if (FAILED(hr)) Note("cannot create the control: %s", HexResult(hr).c_str());
  return dispatch;
}

}  // namespace

// Only S_OK passes: S_FALSE, a success code elsewhere in COM, counts as a failure here.
bool Ok(const Outcome& outcome, const char* what) {
  if (outcome.hr != S_OK) Note("%s: %s", what, outcome.Describe().c_str());
  return outcome.hr == S_OK;
}

Scene::Scene(const ServerDll& dll) : control(Create(dll)) {
  const HWND form = control.Embed(host.Handle(), RECT{10, 10, 650, 410});
  if (form) parts = FindFormParts(form);
  // Returning here leaves `image` all zero, so Ready() stays false.
  if (!parts.Complete()) return;
  PumpFor(200);
  image = ClientOnScreen(parts.image);
}

void Scene::Connect(const std::wstring& url, const std::wstring& user, const std::wstring& password, int interval) {
  CHECK(Ok(control.Call(L"SetSource", {Variant::Int(1)}), "SetSource"));
  CHECK(Ok(control.Call(L"SetHttpQuery", {Variant::Text(url.c_str())}), "SetHttpQuery"));
  CHECK(Ok(control.Call(L"SetLogin", {Variant::Text(user.c_str())}), "SetLogin"));
  CHECK(Ok(control.Call(L"SetPassword", {Variant::Text(password.c_str())}), "SetPassword"));
  const Outcome connect = control.CallWithState(L"Connect", {Variant::Int(interval)});
  CHECK(Ok(connect, "Connect") && connect.state.IsInt(1));
}

bool Scene::ShowFrom(const std::wstring& url, const std::wstring& user, const std::wstring& password, int interval) {
  // Taken before connecting: a picture that came quickly would otherwise become the baseline, and
  // the wait could run its full 8000 ms and return false.
  const uint64_t empty = Shown();
  Connect(url, user, password, interval);
  return PumpUntil(kPatience, [&] { return Shown() != empty; });
}

std::vector<std::string> LogLines(const std::string& path) {
  std::ifstream log("Z:" + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace shotfeed::test
