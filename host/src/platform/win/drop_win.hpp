#pragma once
#include <windows.h>

#include <shellapi.h>

#include "system_view_win.hpp"

namespace kivo::win {

// The files and the point of a shell drop; releases the drop.
FileDrag takeDrop(HDROP drop);

}  // namespace kivo::win
