#include "compress.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace bundlegen {
namespace {

// The smallest window that holds the whole file: the decoder's ring buffer is sized by it, and a
// 4 MiB buffer for a 2 KiB file makes every request pay for memory it never uses.
int windowBitsFor(std::size_t size) {
  int bits = BROTLI_MIN_WINDOW_BITS;
  while (bits < BROTLI_MAX_WINDOW_BITS && (std::size_t{1} << bits) - 16 < size) ++bits;
  return bits;
}

std::string compressOne(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
  std::size_t size = out.size();
  const int ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, windowBitsFor(plain.size()), BROTLI_MODE_GENERIC, plain.size(),
                                       reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                       reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok) throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

}  // namespace

std::vector<std::string> compressAll(const std::vector<const std::string*>& inputs) {
  std::vector<std::string> outputs(inputs.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto worker = [&] {
    for (std::size_t i = next++; i < inputs.size(); i = next++) {
      try {
        outputs[i] = compressOne(*inputs[i]);
      } catch (...) {
        failed = true;
      }
    }
  };
  const unsigned count = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < count; ++t) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  if (failed) throw std::runtime_error("brotli compression failed");
  return outputs;
}

}  // namespace bundlegen
