#include <gdk-pixbuf/gdk-pixbuf.h>

#include "gtk_shell.hpp"

namespace kivo {

Result<Icon> GtkShell::decodeImage(std::string_view bytes) const {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error) &&
                  gdk_pixbuf_loader_close(loader, &error);
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf == nullptr) {
    std::string message = error ? error->message : "unrecognised image";
    if (error) g_error_free(error);
    if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    return HostError{ErrorKind::InvalidInput, 0, "cannot decode image: " + message};
  }
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                     : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  Icon icon;
  icon.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba));
  icon.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba));
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  for (std::uint32_t row = 0; row < icon.height; ++row)
    icon.rgba.insert(icon.rgba.end(), pixels + row * stride, pixels + row * stride + icon.width * 4);
  g_object_unref(rgba);
  g_object_unref(loader);
  return icon;
}

}  // namespace kivo
