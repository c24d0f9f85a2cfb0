#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kivo/host_config.hpp"

namespace kivo {

// Host objects a page holds by id (images, menus) until it closes them.
struct Resource {
  virtual ~Resource() = default;
};

struct ImageResource final : Resource {
  Icon image;
};

struct MenuNode final : Resource {
  std::uint32_t rid = 0;
  std::string kind;  // "Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined"
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<bool> checked;  // Check items only
  std::optional<std::string> accelerator;
  std::optional<Icon> icon;     // Icon items only
  std::string predefined;       // Predefined items: "Copy", "Paste", "Separator", ...
  std::vector<std::shared_ptr<MenuNode>> items;  // Menu and Submenu only
};

class ResourceTable {
 public:
  std::uint32_t add(std::shared_ptr<Resource> resource) {
    const std::uint32_t rid = next_++;
    table_[rid] = std::move(resource);
    return rid;
  }
  template <typename T>
  std::shared_ptr<T> get(std::uint32_t rid) const {
    const auto it = table_.find(rid);
    return it == table_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }
  bool close(std::uint32_t rid) { return table_.erase(rid) > 0; }
  std::size_t size() const { return table_.size(); }

 private:
  std::uint32_t next_ = 1;
  std::map<std::uint32_t, std::shared_ptr<Resource>> table_;
};

}  // namespace kivo
