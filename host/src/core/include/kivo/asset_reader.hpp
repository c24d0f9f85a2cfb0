/*
 * An abstract interface the host reads the front end through: one set-up call, bytes looked up by
 * key (none when absent), a walk over every stored path with its stored text, and a page's script
 * hashes. EmbeddedAssets serves these from an AssetBundle it refers to; its set-up does nothing.
 */
#pragma once
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "kivo/bundle.hpp"
#include "kivo/bundle_read.hpp"

namespace kivo {

// What the host holds the bundle behind.
class AssetReader {
 public:
  virtual ~AssetReader() = default;
  virtual void setup() = 0;
  virtual std::optional<Bytes> get(std::string_view key) const = 0;
  virtual void iterate(const std::function<void(std::string_view path, std::string_view stored)>& visit) const = 0;
  virtual std::vector<std::string_view> scriptHashesFor(std::string_view page) const = 0;
};

class EmbeddedAssets final : public AssetReader {
 public:
  explicit EmbeddedAssets(const AssetBundle& bundle) : bundle_(bundle) {}
  void setup() override {}
  std::optional<Bytes> get(std::string_view key) const override;
  void iterate(const std::function<void(std::string_view, std::string_view)>& visit) const override;
  std::vector<std::string_view> scriptHashesFor(std::string_view page) const override;
  const AssetBundle& bundle() const { return bundle_; }

 private:
  // Only a reference is held, so the bundle passed in must outlive this reader.
  const AssetBundle& bundle_;
};

}  // namespace kivo
