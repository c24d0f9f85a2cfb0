#pragma once
// What the core asks of the operating system. Each platform layer (*_linux.cpp, *_posix.cpp,
// later *_win.cpp) defines these; no OS header appears here.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "kivo/error.hpp"
#include "kivo/host_config.hpp"

namespace kivo::platform {

// Runs `body` on a new thread whose stack reservation is exactly `stackBytes` and waits for
// it. The error carries the operating system's code and text when the thread cannot start.
Result<bool> runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& body);

// Fills `out` from the operating system's random generator.
Result<bool> fillRandom(std::span<unsigned char> out);

// The program's own icon at the system's icon size, or none.
std::optional<Icon> loadDefaultWindowIcon();

}  // namespace kivo::platform
