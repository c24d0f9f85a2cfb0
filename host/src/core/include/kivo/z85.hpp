#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// Z85 (ZeroMQ's base 85): 4 bytes become 5 printable characters. Input length must be a multiple of 4.
std::optional<std::string> z85Encode(std::span<const unsigned char> bytes);
std::optional<std::vector<unsigned char>> z85Decode(std::string_view text);

// The page bridge's per-process invocation key: 16 random bytes as 20 Z85 characters.
std::string makeInvokeKey();

}  // namespace kivo
