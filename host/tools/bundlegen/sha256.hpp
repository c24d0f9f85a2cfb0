#pragma once
#include <array>
#include <string>
#include <string_view>

namespace bundlegen {

std::array<unsigned char, 32> sha256(std::string_view bytes);
std::string base64(std::string_view bytes);  // standard alphabet, with padding

// "'sha256-<base64 digest>'", the form a content-security policy names a script by.
std::string scriptHashText(std::string_view script);

}  // namespace bundlegen
