#pragma once
// What the core asks of the operating system: one function per need, each defined once per
// system (*_posix.cpp / *_linux.cpp here, *_win.cpp on Windows). No OS header appears here.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kivo/error.hpp"
#include "kivo/host_config.hpp"

namespace kivo::platform {

// Runs `body` on a new thread whose stack reservation is exactly `stackBytes` and waits for
// it. The error carries the operating system's code and text when the thread cannot start.
Status runOnThreadWithStack(std::size_t stackBytes, const std::function<void()>& body);

// The stack the calling thread was given, in bytes (what start-up tests check from inside the
// context thread).
std::size_t currentStackReservation();

// Serves the process's threads from one shared allocator pool where the system's allocator
// would give each thread a pool of its own: the window's threads allocate little, and every
// pool keeps pages of its own once touched. Called first, before any thread starts; false when
// the allocator refused.
bool shareAllocatorPool();

// Fills `out` from the operating system's random generator.
Status fillRandom(std::span<unsigned char> out);

// The program's own icon at the system's icon size, or none.
std::optional<Icon> loadDefaultWindowIcon();

// A base folder by the name the path commands use ("home", "data", "localData", "config",
// "cache", "temp", "download", "resource", ...), or none when the system has no such folder.
std::optional<std::string> knownFolder(std::string_view name);

}  // namespace kivo::platform
