// The control's saved state under Wine: Save into a memory stream and Load into a second
// control, the same through a storage's "Contents" stream, the dirty flag, the state
// rules of both interfaces, the stream's own failures passed on, and malformed streams
// refused with error information while every property stays as it was.
//
// Usage: persistence_test <path of ShotfeedProj.dll>
#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ShotfeedProj_TLB.h"
#include "tests/support/component_stream_fixture.h"
#include "tests/wine/harness/error_info.h"
#include "tests/wine/harness/com_ref.h"
#include "tests/wine/harness/harness.h"

namespace {

using shotfeed::test::Ref;
using shotfeed::test::Text;

using namespace ShotfeedProj_TLB;
using shotfeed::test::ServerDll;
using Bytes = std::vector<uint8_t>;
using shotfeed::test_fixture::ParseBytes;

void Case(const char* name) { shotfeed::test::CurrentCase() = name; }

// A control made from the DLL, by its function table.
struct Made {
  // All three pointers lead to the same control, so a change made through this one shows in the
  // dirty flag of both persistence interfaces.
  Ref<IShotfeed> control;
  Ref<IPersistStreamInit> stream;
  Ref<IPersistStorage> storage;
  HWND form = nullptr;  // its parked form, found while it is the newest
};

// Creates a control and asks it for the three interfaces, stopping at the first check that fails;
// callers give up on false. The form is looked up as the newest one, so a test with two controls
// has to finish Make for the first before it creates the second.
bool Make(const ServerDll& dll, Made& made) {
  Ref<IDispatch> dispatch;
  if (!CHECK(dll.Create(CLSID_FormShotfeed, dispatch.Out()) == S_OK)) return false;
  if (!CHECK(dispatch->QueryInterface(IID_IShotfeed, reinterpret_cast<void**>(made.control.Out())) == S_OK)) return false;
  if (!CHECK(dispatch->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(made.stream.Out())) == S_OK)) return false;
  if (!CHECK(dispatch->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(made.storage.Out())) == S_OK)) return false;
  made.form = shotfeed::test::FindParkedForm();
  return CHECK(made.form != nullptr);
}

// A growable memory stream, and what it holds.
IStream* NewStream() {
  IStream* stream = nullptr;
  // With no memory handle given, the stream starts empty on memory of its own, and TRUE frees that
  // memory with the last release. The caller owns the one reference.
  CHECK(CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK);
  return stream;
}

// Writes the bytes and rewinds, because a Load reads from the current position and would otherwise
// start at the end. Answers null when no stream could be made.
IStream* StreamOf(const Bytes& bytes) {
  IStream* stream = NewStream();
  ULONG written = 0;
  if (stream) {
    CHECK(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written) == S_OK);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  }
  return stream;
}

// Takes the size from a seek to the end, then rewinds and reads that much. It leaves the position
// after the last byte read, and RoundTripThroughStream counts on that when it appends the host's
// data.
Bytes Contents(IStream* stream) {
  Bytes bytes;
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_END, &end))) return bytes;
  bytes.resize(static_cast<std::size_t>(end.QuadPart));
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  if (!bytes.empty()) stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
  bytes.resize(read);
  return bytes;
}

uint64_t Position(IStream* stream) {
  LARGE_INTEGER zero{};
  ULARGE_INTEGER at{};
  stream->Seek(zero, STREAM_SEEK_CUR, &at);
  return at.QuadPart;
}

// Saves into a new stream and hands back its bytes. The default FALSE leaves the control's dirty
// flag alone, so a test can look at the saved state without disturbing what it checks next.
Bytes Saved(IPersistStreamInit* persist, BOOL clearDirty = FALSE) {
  Ref<IStream> stream;
  stream.p = NewStream();
  if (!stream.p) return {};
  CHECK_HR(persist->Save(stream.p, clearDirty), S_OK);
  return Contents(stream.p);
}

std::string Hex(const Bytes& bytes) {
  std::string text;
  char part[4];
  for (uint8_t b : bytes) {
    std::snprintf(part, sizeof part, "%02X ", b);
    text += part;
  }
  return text;
}

// Every property as its getter reads it, the font's attributes included.
std::wstring Snapshot(IShotfeed* c) {
  std::wstring all;
  // Adds one "name=value " entry. Values are plain numbers, so VARIANT_TRUE reads -1 while the
  // font's TRUE reads 1.
  auto add = [&all](const wchar_t* name, long long value) { all += name + (L"=" + std::to_wstring(value)) + L" "; };
  VARIANT_BOOL flag = 0;
  long number = 0;
  OLE_COLOR color = 0;
  // The comma finishes the getter's call before add reads the variable, which lets one variable
  // serve several getters.
  c->get_AutoScroll(&flag), add(L"AutoScroll", flag);
  c->get_AutoSize(&flag), add(L"AutoSize", flag);
  TxActiveFormBorderStyle border{};
  c->get_AxBorderStyle(&border), add(L"AxBorderStyle", border);
  c->get_BorderWidth(&number), add(L"BorderWidth", number);
  Text caption;
  c->get_Caption(&caption.b), all += L"Caption=" + caption.str() + L" ";
  c->get_Color(&color), add(L"Color", color);
  c->get_DoubleBuffered(&flag), add(L"DoubleBuffered", flag);
  c->get_DropTarget(&flag), add(L"DropTarget", flag);
  c->get_Enabled(&flag), add(L"Enabled", flag);
  Text help;
  c->get_HelpFile(&help.b), all += L"HelpFile=" + help.str() + L" ";
  c->get_KeyPreview(&flag), add(L"KeyPreview", flag);
  c->get_PixelsPerInch(&number), add(L"PixelsPerInch", number);
  TxPrintScale scale{};
  c->get_PrintScale(&scale), add(L"PrintScale", scale);
  c->get_Scaled(&flag), add(L"Scaled", flag);
  c->get_Visible(&flag), add(L"Visible", flag);
  Ref<IFontDisp> disp;
  Ref<IFont> font;
  if (c->get_Font(disp.Out()) == S_OK && disp->QueryInterface(IID_IFont, reinterpret_cast<void**>(font.Out())) == S_OK) {
    Text name;
    font->get_Name(&name.b), all += L"Font.Name=" + name.str() + L" ";
    // CY counts ten-thousandths: 8 points read as 80000, so fractions of a point take part in the
    // comparison too.
    CY size{};
    font->get_Size(&size), add(L"Font.Size", size.int64);
    BOOL on = FALSE;
    font->get_Bold(&on), add(L"Font.Bold", on);
    font->get_Italic(&on), add(L"Font.Italic", on);
    font->get_Underline(&on), add(L"Font.Underline", on);
    font->get_Strikethrough(&on), add(L"Font.Strikethrough", on);
    SHORT charset = 0;
    font->get_Charset(&charset), add(L"Font.Charset", charset);
  }
  return all;
}

// Changes every saved property of `made`, the extent and the font (through the font
// object, as a host does) included.
void ChangeEverything(Made& made) {
  IShotfeed* c = made.control.p;
  CHECK_HR(c->put_AutoScroll(VARIANT_FALSE), S_OK);
  CHECK_HR(c->put_AutoSize(VARIANT_TRUE), S_OK);
  CHECK_HR(c->put_AxBorderStyle(afbRaised), S_OK);
  CHECK_HR(c->put_BorderWidth(7), S_OK);
  // The Cyrillic letters make the round trips cover text that ASCII cannot hold.
  Text caption(L"Kamera \x041a\x0430\x043c\x0435\x0440\x0430");
  CHECK_HR(c->put_Caption(caption.b), S_OK);
  CHECK_HR(c->put_Color(0x00336699), S_OK);
  CHECK_HR(c->put_DoubleBuffered(VARIANT_TRUE), S_OK);
  CHECK_HR(c->put_DropTarget(VARIANT_TRUE), S_OK);
  CHECK_HR(c->put_Enabled(VARIANT_FALSE), S_OK);
  Text help(L"camera.hlp");
  CHECK_HR(c->put_HelpFile(help.b), S_OK);
  CHECK_HR(c->put_KeyPreview(VARIANT_TRUE), S_OK);
  CHECK_HR(c->put_PrintScale(poPrintToFit), S_OK);
  CHECK_HR(c->put_PixelsPerInch(144), S_OK);
  // Sizes the form's window itself to 300 x 200; with SWP_NOMOVE the two zeros are ignored.
  // Snapshot does not record the size, so only the saved bytes and the window rectangle can show
  // whether it came back.
  SetWindowPos(made.form, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Ref<IFontDisp> disp;
  Ref<IFont> font;
  if (CHECK(c->get_Font(disp.Out()) == S_OK) &&
      CHECK(disp->QueryInterface(IID_IFont, reinterpret_cast<void**>(font.Out())) == S_OK)) {
    Text name(L"Tahoma");
    CHECK_HR(font->put_Name(name.b), S_OK);
    CHECK_HR(font->put_Bold(TRUE), S_OK);
    CHECK_HR(font->put_Underline(TRUE), S_OK);
    CHECK_HR(font->put_Charset(204), S_OK);
  }
}

// Compares a new control's save with the fixture's bytes, before any property has been set.
// GetSizeMax has to give the exact length here, not just an upper bound.
void FreshControlSavesTheKnownBytes(const ServerDll& dll) {
  Case("fresh control saves the known bytes");
  Made made;
  if (!Make(dll, made)) return;
  CLSID id{};
  CHECK_HR(made.stream->GetClassID(&id), S_OK);
  CHECK(IsEqualCLSID(id, CLSID_FormShotfeed));
  CHECK_HR(made.stream->IsDirty(), S_FALSE);
  CHECK_HR(made.stream->InitNew(), S_OK);
  CHECK_HR(made.stream->IsDirty(), S_FALSE);
  const Bytes expected = shotfeed::test_fixture::FreshFormStream();
  const Bytes saved = Saved(made.stream.p);
  if (!CHECK(saved == expected)) shotfeed::test::Note("saved %s", Hex(saved).c_str());
  ULARGE_INTEGER size{};
  CHECK_HR(made.stream->GetSizeMax(&size), S_OK);
  CHECK(size.QuadPart == expected.size());
}

// Follows the flag through one control's life: setting a property raises it, a save clears it only
// when asked to, a change to the font object raises it again, and a Load clears it. Each check
// relies on the steps before it.
void DirtyFlag(const ServerDll& dll) {
  Case("dirty flag");
  Made made;
  if (!Make(dll, made)) return;
  CHECK_HR(made.stream->InitNew(), S_OK);
  CHECK_HR(made.control->put_BorderWidth(0), S_OK);  // the value it has: dirty all the same
  CHECK_HR(made.stream->IsDirty(), S_OK);
  // Both interfaces answer from the same state, although only the stream interface was
  // initialized.
  CHECK_HR(made.storage->IsDirty(), S_OK);
  Saved(made.stream.p, FALSE);
  CHECK_HR(made.stream->IsDirty(), S_OK);
  Saved(made.stream.p, TRUE);
  CHECK_HR(made.stream->IsDirty(), S_FALSE);
  // A host's change through the font object reaches the form and so the saved state.
  Ref<IFontDisp> disp;
  Ref<IFont> font;
  if (CHECK(made.control->get_Font(disp.Out()) == S_OK) &&
      CHECK(disp->QueryInterface(IID_IFont, reinterpret_cast<void**>(font.Out())) == S_OK)) {
    CHECK_HR(font->put_Italic(TRUE), S_OK);
    CHECK_HR(made.stream->IsDirty(), S_OK);
  }
  // InitNew after a Load is out of order.
  Ref<IStream> stream;
  stream.p = StreamOf(shotfeed::test_fixture::FreshFormStream());
  // The italic change above left the flag raised, so the S_FALSE that follows comes from the Load.
  // A Load after InitNew is accepted; the reverse order is refused.
  CHECK_HR(made.stream->Load(stream.p), S_OK);
  CHECK_HR(made.stream->IsDirty(), S_FALSE);
  CHECK_HR(made.stream->InitNew(), E_UNEXPECTED);
  CHECK_HR(made.stream->Load(nullptr), E_POINTER);
  CHECK_HR(made.stream->Save(nullptr, TRUE), E_POINTER);
  CHECK_HR(made.stream->GetSizeMax(nullptr), E_POINTER);
}

// Saves a fully changed control, loads the bytes into a fresh one and compares the two. The
// snapshot shows which property differs, the saved bytes add the extent, and the window shows that
// the extent was applied.
void RoundTripThroughStream(const ServerDll& dll) {
  Case("round trip through a memory stream");
  Made first, second;
  if (!Make(dll, first)) return;
  ChangeEverything(first);
  if (!Make(dll, second)) return;
  // If both controls looked alike before the Load, the equality checked later would prove nothing.
  CHECK(Snapshot(first.control.p) != Snapshot(second.control.p));
  // A font object handed out before the Load follows the loaded font.
  Ref<IFontDisp> heldDisp;
  Ref<IFont> held;
  CHECK_HR(second.control->get_Font(heldDisp.Out()), S_OK);
  if (heldDisp.p) heldDisp->QueryInterface(IID_IFont, reinterpret_cast<void**>(held.Out()));

  Ref<IStream> stream;
  stream.p = NewStream();
  CHECK_HR(first.stream->Save(stream.p, TRUE), S_OK);
  const Bytes bytes = Contents(stream.p);
  // The host's own data after ours stays where it is for the host to read.
  const uint8_t host[] = {0xDE, 0xAD, 0xBE, 0xEF};
  // Contents left the position at the end, so these four bytes land right behind the saved form.
  stream->Write(host, sizeof host, nullptr);
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  CHECK_HR(second.stream->Load(stream.p), S_OK);
  // Load has to leave the position right after the form's last byte; stopping further on would
  // swallow part of the host's data.
  CHECK(Position(stream.p) == bytes.size());
  // The font object held since before the Load, read before anything asks for the font
  // again. Its name is the face the system picked, which need not be the one asked for.
  if (CHECK(held.p != nullptr)) {
    BOOL bold = FALSE, underline = FALSE;
    SHORT charset = 0;
    held->get_Bold(&bold);
    held->get_Underline(&underline);
    held->get_Charset(&charset);
    CHECK(bold && underline && charset == 204);
  }

  const std::wstring want = Snapshot(first.control.p);
  const std::wstring got = Snapshot(second.control.p);
  if (!CHECK(got == want))
    shotfeed::test::Note("loaded  %s\nwanted  %s", shotfeed::test::Narrow(got).c_str(), shotfeed::test::Narrow(want).c_str());
  // Saved leaves the dirty flag as it is, so the last check of this case still sees what the Load
  // did to it.
  CHECK(Saved(second.stream.p) == bytes);  // the extent too

  RECT bounds{};
  GetWindowRect(second.form, &bounds);
  CHECK(bounds.right - bounds.left == 300 && bounds.bottom - bounds.top == 200);
  CHECK_HR(second.stream->IsDirty(), S_FALSE);
}

// A null name makes a temporary compound file, and STGM_DELETEONRELEASE removes it with the last
// release. The caller owns the reference, which is null on failure.
IStorage* NewStorage() {
  IStorage* storage = nullptr;
  CHECK_HR(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE, 0,
                            &storage),
           S_OK);
  return storage;
}

// Walks the first control through the states of IPersistStorage, with refused calls between the
// allowed ones, then loads the result into a second control. The order matters: each expected
// answer holds only for the state that the calls before it left.
void RoundTripThroughStorage(const ServerDll& dll) {
  Case("round trip through a storage");
  Made first, second;
  if (!Make(dll, first)) return;
  ChangeEverything(first);
  if (!Make(dll, second)) return;
  Ref<IStorage> storage;
  storage.p = NewStorage();
  if (!storage.p) return;

  // Out of order before initialization; then Normal -> Save -> NoScribble -> Normal.
  CHECK_HR(first.storage->Save(storage.p, TRUE), E_UNEXPECTED);
  CHECK_HR(first.storage->HandsOffStorage(), E_UNEXPECTED);
  CHECK_HR(first.storage->SaveCompleted(nullptr), E_UNEXPECTED);
  // InitNew also clears the dirty flag that ChangeEverything raised, as the S_FALSE below shows.
  CHECK_HR(first.storage->InitNew(storage.p), S_OK);
  CHECK_HR(first.storage->InitNew(storage.p), CO_E_ALREADYINITIALIZED);
  CHECK_HR(first.storage->SaveCompleted(nullptr), E_UNEXPECTED);
  CHECK_HR(first.storage->IsDirty(), S_FALSE);
  CHECK_HR(first.control->put_KeyPreview(VARIANT_TRUE), S_OK);
  // FALSE leaves the flag raised, but the control still enters NoScribble and has to hear
  // SaveCompleted before it may save again.
  CHECK_HR(first.storage->Save(storage.p, FALSE), S_OK);
  CHECK_HR(first.storage->IsDirty(), S_OK);
  CHECK_HR(first.storage->Save(storage.p, TRUE), E_UNEXPECTED);  // NoScribble
  // A null storage ends NoScribble and lets the control go on with the storage it has.
  CHECK_HR(first.storage->SaveCompleted(nullptr), S_OK);
  CHECK_HR(first.storage->Save(storage.p, TRUE), S_OK);
  CHECK_HR(first.storage->IsDirty(), S_FALSE);
  CHECK_HR(first.storage->HandsOffStorage(), S_OK);
  // After HandsOffStorage the control has no storage to go on with, so null is refused here; it
  // needs the pointer passed two calls later.
  CHECK_HR(first.storage->SaveCompleted(nullptr), E_INVALIDARG);
  CHECK_HR(first.storage->Save(storage.p, TRUE), E_UNEXPECTED);
  CHECK_HR(first.storage->SaveCompleted(storage.p), S_OK);

  // "Contents" holds the same bytes as a stream save.
  Ref<IStream> contents;
  // A compound file opens its streams only with STGM_SHARE_EXCLUSIVE, so this also fails if the
  // control still holds "Contents" open.
  CHECK_HR(storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, contents.Out()), S_OK);
  if (contents.p) CHECK(Contents(contents.p) == Saved(first.stream.p));
  // Called only to let go of the stream, so that the Load below can open "Contents" for itself.
  contents.Out();

  CHECK_HR(second.storage->Load(storage.p), S_OK);
  CHECK(Snapshot(second.control.p) == Snapshot(first.control.p));
  CHECK_HR(second.storage->Load(storage.p), CO_E_ALREADYINITIALIZED);
  CHECK_HR(second.storage->InitNew(storage.p), CO_E_ALREADYINITIALIZED);
}

// A stream that fails as a broken medium does.
class BrokenStream final : public IStream {
 public:
  // Answers for the three interfaces a stream has and hands out the pointer without counting,
  // since the object's life does not depend on references.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IStream) || IsEqualIID(iid, IID_ISequentialStream)) {
      *out = static_cast<IStream*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count is a constant that never reaches zero; the object goes with its scope, so nobody may
  // keep a pointer past the test.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // on the test's stack
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override {
    if (read) *read = 0;
    return STG_E_READFAULT;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* written) override {
    if (written) *written = 0;
    return STG_E_MEDIUMFULL;
  }
  // Seeking fails with a code of its own, different from those of Read and Write, so a Load or
  // Save that passed on a failed seek would not match the codes expected below.
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return STG_E_INVALIDFUNCTION; }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
};

void StreamFailuresArePassedOn(const ServerDll& dll) {
  Case("stream failures passed on");
  Made made;
  if (!Make(dll, made)) return;
  BrokenStream broken;
  CHECK_HR(made.stream->Load(&broken), STG_E_READFAULT);
  CHECK_HR(made.stream->Save(&broken, TRUE), STG_E_MEDIUMFULL);
  // A storage without our stream.
  Ref<IStorage> empty;
  empty.p = NewStorage();
  // STG_E_FILENOTFOUND is what opening a missing stream answers, and Load has to hand it on
  // unchanged.
  if (empty.p) CHECK_HR(made.storage->Load(empty.p), STG_E_FILENOTFOUND);
}

// A malformed stream answers DISP_E_EXCEPTION with error information naming the fault,
// and the form keeps every property: each stream changes the caption before its fault.
void MalformedStreamsChangeNothing(const ServerDll& dll) {
  Case("malformed streams");
  Made made;
  if (!Make(dll, made)) return;
  ChangeEverything(made);
  // Both records are needed: the snapshot lacks the extent, the saved bytes have it. One control
  // takes every stream in turn and is compared with these same records after each.
  const std::wstring before = Snapshot(made.control.p);
  const Bytes savedBefore = Saved(made.stream.p);
  // Each name follows its length in hex: 0D is 13 for TFormShotfeed, 0C is 12 for FormShotfeed.
  // The caption comes before the fault, so a Load that applied properties while reading would be
  // caught by the snapshot.
  const std::string head = "'TPF0' 0D'TFormShotfeed' 0C'FormShotfeed' 07'Caption' 06 03'New' ";
  struct Malformed {
    const char* what;
    std::string bytes;
    const wchar_t* message;
  };
  // In the range case, 14 is hexadecimal for the 20 that the message names.
  const Malformed cases[] = {
      {"truncated", head + "05'Width' 03 E5", L"The component stream ends early"},
      {"wrong signature", "'TPF9' 0D'TFormShotfeed' 00 00 00",
       L"The data is not a component stream: it does not begin with TPF0"},
      {"wrong class", "'TPF0' 06'TForm1' 05'Form1' 07'Caption' 06 03'New' 00 00",
       L"The stream holds a TForm1, not a TFormShotfeed"},
      {"unknown property", head + "05'Bogus' 08 00 00", L"Unknown property Bogus"},
      {"wrong type", head + "07'Enabled' 02 01 00 00", L"Property Enabled: expected True or False, found Int8"},
      {"out of range", head + "0D'PixelsPerInch' 02 14 00 00",
       L"Property PixelsPerInch: 20 is out of range (0, or 36 and above)"},
      {"child component", head + "00 0A'TStatusBar' 01'S' 00 00 00",
       L"The form's child list is not empty: child components are not read"},
  };
  for (const Malformed& m : cases) {
    Case(m.what);
    Ref<IStream> stream;
    stream.p = StreamOf(ParseBytes(m.bytes));
    if (!stream.p) continue;
    // Clears this thread's error object, so that what is taken after the Load cannot be left over
    // from an earlier case.
    SetErrorInfo(0, nullptr);
    CHECK_HR(made.stream->Load(stream.p), DISP_E_EXCEPTION);
    const shotfeed::test::PublishedError error = shotfeed::test::TakeErrorInfo();
    if (CHECK(error.present)) {
      CHECK(IsEqualGUID(error.guid, GUID_NULL));
      CHECK(error.source == L"ShotfeedProj.FormShotfeed");
      if (!CHECK(error.description == m.message))
        shotfeed::test::Note("description %s", shotfeed::test::Narrow(error.description).c_str());
    }
    CHECK(Snapshot(made.control.p) == before);
    CHECK(Saved(made.stream.p) == savedBefore);
  }

  // The storage's stream is ours alone: anything after the form is garbage there.
  Case("trailing garbage in Contents");
  Ref<IStorage> storage;
  storage.p = NewStorage();
  if (!storage.p) return;
  Ref<IStream> contents;
  CHECK_HR(storage->CreateStream(L"Contents", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, contents.Out()), S_OK);
  if (!contents.p) return;
  // The two zeros end the form and FF is one byte too many. The stream interface leaves such bytes
  // to the host; here the same tail makes the Load fail.
  const Bytes garbage = ParseBytes(head + "00 00 FF");
  contents->Write(garbage.data(), static_cast<ULONG>(garbage.size()), nullptr);
  // The stream is open exclusively for writing and has to go before Load opens it by name.
  contents.Out();
  CHECK_HR(made.storage->Load(storage.p), DISP_E_EXCEPTION);
  CHECK(Snapshot(made.control.p) == before);
  // A failed Load leaves the storage interface uninitialized.
  CHECK_HR(made.storage->InitNew(storage.p), S_OK);
}


// Wine's ATL container creates the control with a saved stream, which it hands to
// IPersistStreamInit::Load before it places the control: the placed form shows the
// saved caption and colour.
void SavedStreamInAtlContainer(const ServerDll& dll) {
  Case("ATL container with a saved stream");
  // Declared outside the block so that it outlives the control that fills it; the container's
  // control can then get the caption and colour only from the stream.
  Ref<IStream> stream;
  {
    Made saved;
    if (!Make(dll, saved)) return;
    Text caption(L"Saved yard camera");
    CHECK_HR(saved.control->put_Caption(caption.b), S_OK);
    CHECK_HR(saved.control->put_Color(0x000000FF), S_OK);  // red
    stream.p = NewStream();
    if (!stream.p) return;
    CHECK_HR(saved.stream->Save(stream.p, TRUE), S_OK);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  }
  HMODULE atl = LoadLibraryW(L"atl.dll");
  if (!CHECK(atl != nullptr)) return;
  using Init = BOOL(WINAPI*)();
  using CreateEx = HRESULT(WINAPI*)(LPCOLESTR, HWND, IStream*, IUnknown**, IUnknown**, REFIID, IUnknown*);
  const auto init = reinterpret_cast<Init>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxWinInit")));
  const auto create =
      reinterpret_cast<CreateEx>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxCreateControlEx")));
  if (!CHECK(init && create && init())) return;
  {
    // The block ends before FreeLibrary: the container's objects run code from atl.dll and have to
    // be gone by then.
    shotfeed::test::HostWindow host(40, 40, 400, 300, RGB(0, 128, 0));
    Ref<IUnknown> container, control;
    // The control is named by its ProgID, looked up in the registry. IID_NULL and the null sink
    // ask for no event connection.
    CHECK_HR(create(L"ShotfeedProj.FormShotfeed", host.Handle(), stream.p, container.Out(), control.Out(), IID_NULL,
                    nullptr),
             S_OK);
    if (!CHECK(control.p != nullptr)) return;
    shotfeed::test::PumpFor(300);
    Ref<IShotfeed> shotfeed;
    if (CHECK(control->QueryInterface(IID_IShotfeed, reinterpret_cast<void**>(shotfeed.Out())) == S_OK)) {
      Text caption;
      CHECK_HR(shotfeed->get_Caption(&caption.b), S_OK);
      CHECK(caption.str() == L"Saved yard camera");
    }
    const HWND form = shotfeed::test::FindDescendant(host.Handle(), L"TFormShotfeed");
    if (!CHECK(form != nullptr)) return;
    wchar_t text[64] = {};
    GetWindowTextW(form, text, 64);
    CHECK(std::wstring(text) == L"Saved yard camera");
    const shotfeed::test::FormParts parts = shotfeed::test::FindFormParts(form);
    if (!CHECK(parts.panel != nullptr)) return;
    const RECT panel = shotfeed::test::ClientOnScreen(parts.panel);
    // The middle of the panel is read from the screen, so it shows what was painted and not what
    // the property says.
    const COLORREF seen = shotfeed::test::ScreenPixel((panel.left + panel.right) / 2, (panel.top + panel.bottom) / 2);
    CHECK_SAID(shotfeed::test::Near(seen, RGB(255, 0, 0), 8), shotfeed::test::ColourText(seen));
    Ref<IOleObject> ole;
    if (control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(ole.Out())) == S_OK) ole->Close(OLECLOSE_NOSAVE);
  }
  FreeLibrary(atl);
}

}  // namespace

int main(int argc, char** argv) {
  return shotfeed::test::RunWithDll(argc, argv, "persistence_test", [](const ServerDll& dll) {
    // The container case creates the control by ProgID and so needs the registration; if that
    // fails, no case runs.
    if (!CHECK(SUCCEEDED(dll.Register()))) return;
    FreshControlSavesTheKnownBytes(dll);
    DirtyFlag(dll);
    RoundTripThroughStream(dll);
    RoundTripThroughStorage(dll);
    StreamFailuresArePassedOn(dll);
    MalformedStreamsChangeNothing(dll);
    SavedStreamInAtlContainer(dll);
  });
}
