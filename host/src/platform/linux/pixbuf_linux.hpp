#pragma once
// Pixels of a decoded image as the core keeps them (RGBA rows without padding).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "kivo/host_config.hpp"

namespace kivo::platform {

Icon iconFromPixbuf(GdkPixbuf* pixbuf);

}  // namespace kivo::platform
