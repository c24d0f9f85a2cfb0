/*
 * Reads one bundle file by decompressing its Brotli data in 4 KiB steps. readBundleFile returns
 * none in four cases: the key is absent, the data fails to decode, the stream is cut short, or
 * bytes follow the stream's end.
 */
#include "kivo/bundle_read.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "kivo/bundle_index.hpp"

namespace kivo {
namespace {

constexpr std::size_t kChunk = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

// DecoderDeleter destroys the decoder on every return path. The output starts with room for the
// compressed size and grows from there.
std::optional<Bytes> decodeBrotliStream(const unsigned char* data, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  Bytes plain;
  plain.reserve(size);
  std::array<unsigned char, kChunk> in{};
  std::array<unsigned char, kChunk> out{};
  std::size_t offset = 0;
  std::size_t availableIn = 0;
  const std::uint8_t* nextIn = in.data();

  for (;;) {
    // A new chunk is copied in only after the decoder has used up the last one, because nextIn
    // points into that buffer. For example, 10000 bytes arrive as chunks of 4096, 4096 and 1808.
    if (availableIn == 0 && offset < size) {
      availableIn = std::min(kChunk, size - offset);
      std::copy_n(data + offset, availableIn, in.begin());
      offset += availableIn;
      nextIn = in.data();
    }
    std::size_t availableOut = out.size();
    std::uint8_t* nextOut = out.data();
    const BrotliDecoderResult r =
        BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    const std::size_t produced = out.size() - availableOut;
    // Example: a 4096-byte stream starts with capacity 4096. The first output that would go past
    // it grows the capacity to 16384.
    if (plain.size() + produced > plain.capacity()) {
      // Web files shrink three to five times under Brotli: growing fourfold moves each file
      // about once instead of doubling through several copies.
      plain.reserve(std::max(plain.capacity() * 4, plain.size() + produced));
    }
    plain.insert(plain.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(produced));

    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the data is not what the generator wrote.
        if (availableIn != 0 || offset != size) return std::nullopt;
        return plain;
      // The out buffer was full: loop again with an empty out buffer, feeding no new input.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (offset == size) return std::nullopt;  // the stream ended early
        continue;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

std::optional<Bytes> readBundleFile(const BundleMap& map, std::string_view key) {
  const BundleEntry* entry = bundleIndex(map, key);
  if (entry == nullptr) return std::nullopt;
  return decodeBrotliStream(entry->data, static_cast<std::size_t>(entry->dataLength));
}

}  // namespace kivo
