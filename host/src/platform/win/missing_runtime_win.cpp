#include "missing_runtime_win.hpp"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>

namespace kivo::platform {
namespace {

constexpr wchar_t kDownloadPage[] = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

HRESULT CALLBACK onNotify(HWND, UINT notification, WPARAM, LPARAM lParam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED)
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(lParam), nullptr, nullptr, SW_SHOWNORMAL);
  return S_OK;
}

}  // namespace

void showMissingRuntimeDialog() {
  const std::wstring link = std::wstring(L"<a href=\"") + kDownloadPage + L"\">" + kDownloadPage + L"</a>";
  const std::wstring text = L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from " +
                            link + L"\n\nYou may have it installed on another user account, but it is not available for this one.";
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hInstance = GetModuleHandleW(nullptr);
  // Escape closes it too; the link only works with hyperlinks enabled.
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.nDefaultButton = IDOK;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  config.pfCallback = onNotify;

  // Task dialogs exist only in common controls 6, which the manifest asks for; look the function
  // up so a system without it still gets a plain message box instead of a failed start.
  using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  auto show = controls ? reinterpret_cast<TaskDialogIndirectFn>(
                             reinterpret_cast<void (*)()>(GetProcAddress(controls, "TaskDialogIndirect")))
                       : nullptr;
  if (show == nullptr || FAILED(show(&config, nullptr, nullptr, nullptr))) {
    const std::wstring plain = std::wstring(L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from ") +
                               kDownloadPage +
                               L"\n\nYou may have it installed on another user account, but it is not available for this one.";
    MessageBoxW(nullptr, plain.c_str(), L"Error", MB_OK | MB_ICONERROR);
  }
  if (controls) FreeLibrary(controls);
}

}  // namespace kivo::platform
