// The program's icon: the brand icon's PNG bytes are compiled into the executable (Linux
// executables carry no icon resource) and decoded at the size taskbars ask for first.
#include <cstddef>

#include "kivo/platform.hpp"
#include "pixbuf_linux.hpp"

extern const unsigned char kivoBrandIconPng[];
extern const std::size_t kivoBrandIconPngSize;

namespace kivo::platform {

Icon iconFromPixbuf(GdkPixbuf* pixbuf) {
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                     : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  Icon icon;
  icon.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba));
  icon.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba));
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba));
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  icon.rgba.reserve(std::size_t{icon.width} * icon.height * 4);
  for (std::size_t row = 0; row < icon.height; ++row)
    icon.rgba.insert(icon.rgba.end(), pixels + row * stride, pixels + row * stride + std::size_t{icon.width} * 4);
  g_object_unref(rgba);
  return icon;
}

std::optional<Icon> loadDefaultWindowIcon() {
  constexpr int kSize = 32;  // no system icon size to ask for here: the size Windows falls back to
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const bool decoded = gdk_pixbuf_loader_write(loader, kivoBrandIconPng, kivoBrandIconPngSize, nullptr) &&
                       gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* full = decoded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::optional<Icon> icon;
  if (full != nullptr) {
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(full, kSize, kSize, GDK_INTERP_HYPER);
    if (scaled != nullptr) {
      icon = iconFromPixbuf(scaled);
      g_object_unref(scaled);
    }
  }
  if (!decoded) gdk_pixbuf_loader_close(loader, nullptr);
  g_object_unref(loader);
  return icon;
}

}  // namespace kivo::platform
