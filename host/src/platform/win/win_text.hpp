#pragma once
// UTF-8 <-> UTF-16 and the operating system's error texts.
#include <windows.h>

#include <string>
#include <string_view>

#include "kivo/error.hpp"

namespace kivo::win {

std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// "<system text> (os error <code>)", as the other platforms word it.
HostError osError(DWORD code);
inline HostError lastError() { return osError(GetLastError()); }

}  // namespace kivo::win
