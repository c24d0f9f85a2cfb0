/*
 * Converts between UTF-8 and UTF-16 for Win32 calls and turns system error codes into HostError
 * values carrying the code.
 */
#include "win_text.hpp"

namespace kivo::win {

std::wstring widen(std::string_view text) {
  // Empty input returns early; each conversion first asks for the needed length, then fills a
  // buffer of exactly that size.
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

HostError osError(DWORD code) {
  wchar_t* buffer = nullptr;
  // The system allocates the message buffer, so it is released with LocalFree; language 0 lets the
  // system choose.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n ? std::wstring(buffer, n) : L"unknown error";
  if (buffer) LocalFree(buffer);
  // Trailing line breaks, spaces and periods are trimmed, so the code suffix follows the sentence
  // directly.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
    text.pop_back();
  return HostError{ErrorKind::Platform, static_cast<int>(code), narrow(text) + " (os error " + std::to_string(code) + ")"};
}

}  // namespace kivo::win
