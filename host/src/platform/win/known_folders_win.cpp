/*
 * Maps folder names to Windows paths. Most names go through the shell's known-folder ids, while
 * temp and resource come from the temp path and the executable's folder. Results are narrowed from
 * UTF-16. webviewDataFolder builds a per-application folder under local app data.
 */
#include "known_folders_win.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "kivo/platform.hpp"
#include "win_text.hpp"

namespace kivo::platform {
namespace {

// An empty path counts as none. The returned buffer is freed on every path.
std::optional<std::wstring> known(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::optional<std::wstring> out;
  if (SUCCEEDED(hr) && path != nullptr && *path != L'\0') out = std::wstring(path);
  CoTaskMemFree(path);
  return out;
}

// A count equal to the buffer size means the name was cut short, so the buffer doubles (260, 520,
// ...) until it fits. The folder is the text before the last slash of either kind.
std::optional<std::wstring> programFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  const auto slash = buffer.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::nullopt : std::optional<std::wstring>(buffer.substr(0, slash));
}

// A count above MAX_PATH is the size that would have been needed, so it gives no value. The
// trailing separator is dropped except on a bare root such as "C:\", whose size is 3.
std::optional<std::wstring> tempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH) return std::nullopt;
  std::wstring path(buffer, n);
  if (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

}  // namespace

std::optional<std::string> knownFolder(std::string_view name) {
  struct Entry {
    std::string_view name;
    const KNOWNFOLDERID* id;
  };
  // data and config share the roaming folder; localData and cache share the local one.
  static const Entry kFolders[] = {
      {"home", &FOLDERID_Profile},         {"data", &FOLDERID_RoamingAppData},  {"config", &FOLDERID_RoamingAppData},
      {"localData", &FOLDERID_LocalAppData}, {"cache", &FOLDERID_LocalAppData}, {"desktop", &FOLDERID_Desktop},
      {"document", &FOLDERID_Documents},   {"download", &FOLDERID_Downloads},   {"audio", &FOLDERID_Music},
      {"picture", &FOLDERID_Pictures},     {"public", &FOLDERID_Public},        {"video", &FOLDERID_Videos},
      {"template", &FOLDERID_Templates},   {"font", &FOLDERID_Fonts},
  };
  std::optional<std::wstring> path;
  // No table entry is named temp or resource, so the loop below leaves these results alone; names
  // matching nothing give no value.
  if (name == "temp") path = tempFolder();
  else if (name == "resource") path = programFolder();
  for (const Entry& e : kFolders) {
    if (e.name == name) path = known(*e.id);
  }
  return path ? std::optional<std::string>(win::narrow(*path)) : std::nullopt;
}

// The identifier is widened and added as one folder under local app data; no value when that
// folder is unknown.
std::optional<std::wstring> webviewDataFolder(std::string_view appIdentifier) {
  const auto local = known(FOLDERID_LocalAppData);
  if (!local) return std::nullopt;
  return *local + L"\\" + win::widen(appIdentifier);
}

}  // namespace kivo::platform
