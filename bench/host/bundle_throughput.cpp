// Whole-bundle lookup + streaming decode, against one-shot Brotli decoding of the same stored
// bytes in the same run. Prints MB/s of plain output for both and their ratio (goal >= 0.8).
#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kivo/bundle.hpp"
#include "kivo/bundle_read.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Pass {
  double seconds;
  std::size_t bytes;
};

template <typename F>
Pass best(int rounds, F&& f) {
  Pass out{1e9, 0};
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    const std::size_t bytes = f();
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (s < out.seconds) out = {s, bytes};
  }
  return out;
}

}  // namespace

int main() {
  const kivo::BundleMap& map = kivo::embeddedAssetBundle().fileMap;
  std::vector<std::string> paths;
  std::size_t stored = 0;
  for (std::uint64_t i = 0; i < map.entryCount; ++i) {
    paths.emplace_back(map.entries[i].pathView());
    stored += map.entries[i].dataLength;
  }

  const Pass streaming = best(15, [&] {
    std::size_t total = 0;
    for (const auto& p : paths) total += kivo::readBundleFile(map, p)->size();
    return total;
  });
  // One-shot decoding needs the plain size up front; it is known here from the pass above.
  std::vector<std::size_t> sizes;
  for (const auto& p : paths) sizes.push_back(kivo::readBundleFile(map, p)->size());
  const Pass oneShot = best(15, [&] {
    std::size_t total = 0;
    for (std::uint64_t i = 0; i < map.entryCount; ++i) {
      std::vector<std::uint8_t> out(sizes[i]);
      std::size_t size = out.size();
      BrotliDecoderDecompress(map.entries[i].dataLength, map.entries[i].data, &size, out.data());
      total += size;
    }
    return total;
  });

  const double mb = 1024.0 * 1024.0;
  std::printf("bundle: %zu files, %zu bytes stored, %zu bytes plain\n", paths.size(), stored, streaming.bytes);
  std::printf("lookup + streaming decode: %.1f MB/s\n", static_cast<double>(streaming.bytes) / mb / streaming.seconds);
  std::printf("one-shot brotli decode:    %.1f MB/s\n", static_cast<double>(oneShot.bytes) / mb / oneShot.seconds);
  std::printf("ratio: %.2f (goal >= 0.8)\n", oneShot.seconds / streaming.seconds);
  return 0;
}
