#include "compress.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

namespace bundlegen {
namespace {

std::string compressOne(const std::string& plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
  std::size_t size = out.size();
  const int ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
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
