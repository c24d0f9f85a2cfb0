#pragma once
#include <string>
#include <string_view>

namespace kivo {

// Replaces every invalid UTF-8 sequence by U+FFFD (maximal subparts, as browsers decode).
std::string utf8Lossy(std::string_view bytes);

// Decodes %XX escapes into bytes; malformed escapes stay as they are. The result is raw bytes.
std::string percentDecode(std::string_view text);

bool endsWith(std::string_view text, std::string_view suffix);
bool startsWith(std::string_view text, std::string_view prefix);

}  // namespace kivo
