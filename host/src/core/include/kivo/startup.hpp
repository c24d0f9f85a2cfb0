#pragma once
#include <cstddef>
#include <string_view>

namespace kivo {

// The context thread's stack reservation, given explicitly so no environment setting changes it.
inline constexpr std::size_t contextStackBytes = 0x800000;

inline constexpr int fatalExitCode = 101;

// Start-up failure texts (standard error only: the window has no console).
inline constexpr std::string_view threadFailureText = "unable to create thread with 8MiB stack";
inline constexpr std::string_view contextFailureText = "the generated configuration failed during creation";
inline constexpr std::string_view buildFailureText = "error while running the application";
inline constexpr std::string_view setupFailureText = "Failed to setup app: ";

// Writes the report to standard error and ends the process at once with exit code 101.
[[noreturn]] void fatalFailure(std::string_view report);

// The whole start-up: returns only by ending the process.
[[noreturn]] void run();

}  // namespace kivo
