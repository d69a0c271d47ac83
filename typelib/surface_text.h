// Text forms of the automation surface: the C++ identifier header ShotfeedProj_TLB.h
// and the IDL file that ships for users' builds. Portable, built from surface.h.
#pragma once

#include <string>

namespace surface {

std::string TlbHeaderText();
std::string IdlText();

}  // namespace surface
