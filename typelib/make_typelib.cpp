// Build-time generator, run under Wine: writes ShotfeedProj.tlb through the platform's
// own type-library writer, and ShotfeedProj_TLB.h and ShotfeedProj.idl as text, all
// from surface.h. Usage: make_typelib <output folder>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "typelib/surface_text.h"
#include "typelib/typelib_writer.h"

namespace {

bool WriteText(const std::wstring& path, const std::string& text) {
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::fwprintf(stderr, L"make_typelib: cannot write %ls\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fwprintf(stderr, L"usage: make_typelib <output folder>\n");
    return 2;
  }
  std::wstring folder = argv[1];
  if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  try {
    if (!WriteText(folder + L"ShotfeedProj_TLB.h", surface::TlbHeaderText())) return 1;
    if (!WriteText(folder + L"ShotfeedProj.idl", surface::IdlText())) return 1;
    std::string error;
    if (!typelib::WriteTypeLibrary(folder + L"ShotfeedProj.tlb", &error)) {
      std::fprintf(stderr, "make_typelib: %s\n", error.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_typelib: %s\n", e.what());
    return 1;
  }
  return 0;
}
