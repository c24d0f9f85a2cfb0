/*
 * Loads the program's icon resource at the system large-icon size and converts it to an RGBA Icon.
 * readBits pulls the colour and mask bitmaps as 32-bit top-down BGRA. Channels are swapped to
 * RGBA, and alpha comes from the colour bitmap unless every alpha byte is zero, in which case the
 * mask supplies it. Gives no value when the resource, its colour bitmap or any read is missing.
 */
#include <windows.h>

#include "kivo/platform.hpp"
#include "win_resources.h"

namespace kivo::platform {
namespace {

// 32-bit top-down pixels of one icon bitmap, as BGRA.
bool readBits(HDC dc, HBITMAP bitmap, int width, int height, std::vector<std::uint8_t>& out) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height asks for top-down rows, so row 0 is the top of the image.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  // Succeeds only when every one of the height rows is copied.
  return GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), out.data(), &info, DIB_RGB_COLORS) == height;
}

}  // namespace

// The program's icon group at the system's large-icon size (32 when the system reports none).
std::optional<Icon> loadDefaultWindowIcon() {
  int width = GetSystemMetrics(SM_CXICON), height = GetSystemMetrics(SM_CYICON);
  if (width <= 0) width = 32;
  if (height <= 0) height = 32;
  auto* icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(KIVO_ICON_GROUP), IMAGE_ICON,
                                             width, height, LR_DEFAULTCOLOR));
  if (icon == nullptr) return std::nullopt;

  ICONINFO parts{};
  std::optional<Icon> result;
  if (GetIconInfo(icon, &parts)) {
    HDC dc = GetDC(nullptr);
    std::vector<std::uint8_t> color, mask;
    // Monochrome icons have no colour bitmap and give no value.
    const bool ok = parts.hbmColor != nullptr && readBits(dc, parts.hbmColor, width, height, color) &&
                    readBits(dc, parts.hbmMask, width, height, mask);
    ReleaseDC(nullptr, dc);
    if (ok) {
      bool anyAlpha = false;
      // A single nonzero alpha byte anywhere means the colour bitmap's alpha is used for every
      // pixel.
      for (std::size_t i = 3; i < color.size(); i += 4) anyAlpha = anyAlpha || color[i] != 0;
      Icon out;
      out.width = static_cast<std::uint32_t>(width);
      out.height = static_cast<std::uint32_t>(height);
      out.rgba.resize(color.size());
      for (std::size_t i = 0; i < color.size(); i += 4) {
        // BGRA to RGBA: source bytes 2, 1, 0 become destination bytes 0, 1, 2.
        out.rgba[i] = color[i + 2];
        out.rgba[i + 1] = color[i + 1];
        out.rgba[i + 2] = color[i];
        // Icons without an alpha channel take transparency from the mask (set bits are transparent).
        out.rgba[i + 3] = anyAlpha ? color[i + 3] : (mask[i] != 0 ? 0 : 255);
      }
      result = std::move(out);
    }
    // GetIconInfo hands back both bitmaps, so they are deleted here whether or not conversion
    // worked.
    if (parts.hbmColor) DeleteObject(parts.hbmColor);
    if (parts.hbmMask) DeleteObject(parts.hbmMask);
  }
  DestroyIcon(icon);
  return result;
}

}  // namespace kivo::platform
