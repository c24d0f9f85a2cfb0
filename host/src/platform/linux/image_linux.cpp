/*
 * Decodes image bytes of any format the GdkPixbuf loaders accept into an Icon of unpadded RGBA
 * rows. Failure gives an InvalidInput error carrying the loader's message, or "unrecognised image"
 * when there is none.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "gtk_shell.hpp"
#include "pixbuf_linux.hpp"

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
    // A loader whose write failed is still open and is closed before the last unref.
    if (!ok) gdk_pixbuf_loader_close(loader, nullptr);
    g_object_unref(loader);
    return HostError{ErrorKind::InvalidInput, 0, "cannot decode image: " + message};
  }
  Icon icon = platform::iconFromPixbuf(pixbuf);
  // The pixbuf belongs to the loader, so its pixels are copied into the Icon before the loader is
  // released.
  g_object_unref(loader);
  return icon;
}

}  // namespace kivo
