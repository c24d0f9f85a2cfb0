/*
 * Encodes and decodes Z85, five characters for every four bytes, and makes the random invocation
 * key. makeInvokeKey encodes 16 random bytes into 20 characters and throws when the platform gives
 * no random bytes.
 */
#include "kivo/z85.hpp"

#include <array>
#include <stdexcept>

#include "kivo/platform.hpp"

namespace kivo {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace

std::optional<std::string> z85Encode(std::span<const unsigned char> bytes) {
  if (bytes.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    // Each four-byte group is read big-endian and written as five base-85 digits, most significant
    // first.
    std::uint32_t value = std::uint32_t(bytes[i]) << 24 | std::uint32_t(bytes[i + 1]) << 16 |
                          std::uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
    char chunk[5];
    for (int k = 4; k >= 0; --k) {
      chunk[k] = kAlphabet[value % 85];
      value /= 85;
    }
    out.append(chunk, 5);
  }
  return out;
}

std::optional<std::vector<unsigned char>> z85Decode(std::string_view text) {
  if (text.size() % 5 != 0) return std::nullopt;
  std::vector<unsigned char> out;
  for (std::size_t i = 0; i < text.size(); i += 5) {
    std::uint64_t value = 0;
    for (std::size_t k = 0; k < 5; ++k) {
      const auto digit = kAlphabet.find(text[i + k]);
      if (digit == std::string_view::npos) return std::nullopt;
      value = value * 85 + digit;
    }
    // Five digits can reach 85^5 − 1, which is above 2^32 − 1, so such groups are rejected rather
    // than truncated.
    if (value > 0xFFFFFFFFULL) return std::nullopt;
    for (int k = 3; k >= 0; --k) out.push_back(static_cast<unsigned char>(value >> (8 * k)));
  }
  return out;
}

std::string makeInvokeKey() {
  std::array<unsigned char, 16> bytes{};
  if (Status ok = platform::fillRandom(bytes); !ok)
    throw std::runtime_error("no random bytes for the invocation key: " + ok.error().message);
  // 16 is a multiple of 4, so the encoding cannot fail here.
  return *z85Encode(bytes);
}

}  // namespace kivo
