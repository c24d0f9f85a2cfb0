#pragma once
#include <optional>
#include <string_view>

namespace kivo {

// The type the leading magic numbers say, or none when the bytes are not recognised.
std::optional<std::string_view> sniffContentType(std::string_view bytes);

// The type of a suffix (the text after the last "." of the path, or the whole path).
std::string_view contentTypeOfSuffix(std::string_view path);

// ".svg" by suffix first, then sniffing (unless it says text/plain), then the suffix table.
std::string_view guessContentType(std::string_view bytes, std::string_view requestedPath);

}  // namespace kivo
