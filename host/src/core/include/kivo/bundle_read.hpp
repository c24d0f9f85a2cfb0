#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "kivo/bundle.hpp"

namespace kivo {

using Bytes = std::vector<unsigned char>;

// Decodes one Brotli stream through 4096-byte buffers. A broken or truncated stream is absent.
std::optional<Bytes> decodeBrotliStream(const unsigned char* data, std::size_t size);

// The plain bytes of the file stored under `key`, or none (missing or undecodable).
std::optional<Bytes> readBundleFile(const BundleMap& map, std::string_view key);

}  // namespace kivo
