/*
 * Locates an installed WebView2 runtime without its loader. loaderSettings hands planRuntimeSearch
 * two readers, one for environment variables and one for policy values in the registry.
 * findWebviewRuntime then uses the explicit browser folder if the search has one, failing outright
 * when it lacks the runtime executable; otherwise it walks the allowed channels in order, trying
 * the 32-bit machine, native machine and per-user update registrations of each. A registration
 * counts only with a real version and a folder that holds msedgewebview2.exe.
 */
#include "webview_runtime_win.hpp"

#include <windows.h>

#include <array>
#include <optional>
#include <vector>

#include "kivo/runtime_search.hpp"
#include "win_text.hpp"

namespace kivo::platform {
namespace {

// Each setting is a subkey here; its values are named by program file name or by "*".
constexpr wchar_t kPolicyKey[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";
constexpr wchar_t kClientsKey[] = L"Microsoft\\EdgeUpdate\\Clients\\";
constexpr wchar_t kRuntimeExe[] = L"msedgewebview2.exe";

struct Channel {
  const char* name;
  const wchar_t* guid;     // its update registration
  const wchar_t* product;  // folder under Microsoft\ when the registration names no location
};
// By ReleaseChannel: the runtime, then the preview browsers, which carry the runtime too.
constexpr std::array<Channel, 4> kChannels{{
    {"runtime", L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"EdgeWebView"},
    {"beta", L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}", L"Edge Beta"},
    {"dev", L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}", L"Edge Dev"},
    {"canary", L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}", L"Edge SxS"},
}};
// The stable browser, asked after the runtime only when the settings let it serve as one.
constexpr Channel kStableBrowser{"browser", L"{56EB18F8-B008-4CBD-B6D2-8C97FE7E9062}", L"Edge"};

// The first call gives the size with terminator, or 0 when unset; the second gives the length
// without it. A variable that is set but empty also yields none.
std::optional<std::wstring> env(const wchar_t* name) {
  const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(got);
  if (value.empty()) return std::nullopt;
  return value;
}

// A text value, or a number written as decimal text (policies may be either).
std::optional<std::wstring> regValue(HKEY root, const std::wstring& key, const wchar_t* name) {
  HKEY handle = nullptr;
  // KEY_WOW64_64KEY opens the native view, so the 32-bit view is reached only through an explicit
  // WOW6432Node in the key path.
  if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, bytes = 0;
  std::optional<std::wstring> out;
  if (RegQueryValueExW(handle, name, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
    // The first query only sizes the value; a string's size includes its terminator, so "1" reads
    // as 4 bytes, two characters.
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && bytes >= sizeof(wchar_t)) {
      std::wstring value(bytes / sizeof(wchar_t), L'\0');
      if (RegQueryValueExW(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()), &bytes) ==
          ERROR_SUCCESS) {
        // Trailing zeros, the terminator and any extra, are stripped, and a string left empty
        // counts as absent.
        value.resize(bytes / sizeof(wchar_t));
        while (!value.empty() && value.back() == L'\0') value.pop_back();
        if (!value.empty()) out = value;
      }
    } else if (type == REG_DWORD && bytes == sizeof(DWORD)) {
      DWORD number = 0;
      if (RegQueryValueExW(handle, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &bytes) == ERROR_SUCCESS)
        out = std::to_wstring(number);
    }
  }
  // Closed on every path once the key opened, including when the value is missing.
  RegCloseKey(handle);
  return out;
}

std::wstring programName() {
  wchar_t buffer[MAX_PATH];
  // Only the file name is kept, so "...\\app.exe" gives "app.exe", which is how policy values name
  // programs.
  const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  std::wstring path(buffer, n);
  const auto slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A policy applies to this program by its file name, or to every program by "*"; machine first.
std::optional<std::wstring> policy(const std::wstring& setting) {
  const std::wstring key = kPolicyKey + setting;
  const std::wstring exe = programName();
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    for (const std::wstring& name : {exe, std::wstring(L"*")}) {
      // Order: machine by program name, machine "*", user by program name, user "*"; the first
      // present value wins.
      if (auto v = regValue(root, key, name.c_str())) return v;
    }
  }
  return std::nullopt;
}

bool holdsRuntime(const std::wstring& folder) {
  std::wstring exe = folder;
  if (!exe.empty() && exe.back() != L'\\' && exe.back() != L'/') exe += L'\\';
  exe += kRuntimeExe;
  const DWORD attributes = GetFileAttributesW(exe.c_str());
  // A directory with that name does not count.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring join(const std::wstring& a, const std::wstring& b) {
  // "a" and "b" give "a\\b", as do "a\\" and "b"; an empty first part gives just "b".
  if (a.empty() || a.back() == L'\\' || a.back() == L'/') return a + b;
  return a + L"\\" + b;
}

struct Registration {
  HKEY root;
  const wchar_t* prefix;     // under SOFTWARE
  const wchar_t* baseVar;    // where the product lives when no location is registered
  const char* label;
};
// Per-machine (32-bit view of a 64-bit system, then the native view), then per-user.
const std::array<Registration, 3> kRegistrations{{
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node\\", L"ProgramFiles(x86)", "machine"},
    {HKEY_LOCAL_MACHINE, L"SOFTWARE\\", L"ProgramFiles", "machine"},
    {HKEY_CURRENT_USER, L"Software\\", L"LOCALAPPDATA", "user"},
}};

std::optional<WebviewRuntime> registered(const Channel& channel) {
  for (const Registration& r : kRegistrations) {
    const std::wstring key = std::wstring(r.prefix) + kClientsKey + channel.guid;
    // "pv" holds the installed version; without it this registration is skipped.
    const auto version = regValue(r.root, key, L"pv");
    // "0.0.0.0" marks an uninstalled runtime whose registration stayed behind.
    if (!version || *version == L"0.0.0.0") continue;
    std::wstring base;
    if (auto location = regValue(r.root, key, L"location")) base = *location;
    else if (auto root = env(r.baseVar)) base = join(join(*root, L"Microsoft\\" + std::wstring(channel.product)), L"Application");
    else continue;
    const std::wstring folder = join(base, *version);
    // A registration whose files are gone falls through to the next registration.
    if (!holdsRuntime(folder)) continue;
    // The source reads like "registered runtime (machine)".
    return WebviewRuntime{folder, win::narrow(*version), std::string("registered ") + channel.name + " (" + r.label + ")"};
  }
  return std::nullopt;
}

SettingReader reader(std::optional<std::wstring> (*read)(const std::wstring&)) {
  // Captures a plain function pointer and converts the name in and the value out between UTF-8 and
  // UTF-16.
  return [read](std::string_view name) -> std::optional<std::string> {
    if (auto v = read(win::widen(name))) return win::narrow(*v);
    return std::nullopt;
  };
}

std::optional<std::wstring> variable(const std::wstring& name) { return env(name.c_str()); }

}  // namespace

RuntimeSearch loaderSettings() { return planRuntimeSearch(reader(variable), reader(policy)); }

Result<WebviewRuntime> findWebviewRuntime(const RuntimeSearch& search) {
  // An explicit folder wins over every registration, and is not second-guessed by them.
  if (search.browserFolder) {
    const std::wstring folder = win::widen(search.browserFolder->value);
    if (holdsRuntime(folder)) return WebviewRuntime{folder, "", search.browserFolder->source};
    return HostError{ErrorKind::NotFound, ERROR_FILE_NOT_FOUND,
                     "no WebView2 runtime in " + search.browserFolder->value + " (from " + search.browserFolder->source +
                         ")"};
  }
  for (ReleaseChannel channel : search.channels) {
    // kChannels is indexed by the enum's value, so its order must follow ReleaseChannel.
    if (auto runtime = registered(kChannels[static_cast<std::size_t>(channel)])) return *runtime;
    // The stable browser is tried right after the stable channel's own registrations, and only
    // when the settings allow it.
    if (channel == ReleaseChannel::Stable && search.browserCountsAsStable) {
      if (auto runtime = registered(kStableBrowser)) return *runtime;
    }
  }
  // Reached when no channel, in any registration, yields a folder with the executable.
  return HostError{ErrorKind::NotFound, ERROR_FILE_NOT_FOUND, "could not find the WebView2 Runtime"};
}

}  // namespace kivo::platform
