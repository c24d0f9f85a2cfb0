#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/commands.hpp"
#include "kivo/shell.hpp"

namespace kivo {

// Page listeners by event name; emitting runs each listener's callback in its page.
class EventHub {
 public:
  struct Listener {
    std::uint32_t id;
    std::string webviewLabel;    // the page that listens
    std::string targetLabel;     // empty: any target
    std::uint64_t handler;       // the page's callback id
  };

  static bool validEventName(std::string_view name);
  std::uint32_t listen(std::string event, Listener listener);
  bool unlisten(std::string_view event, std::uint32_t id);
  // Delivers to every listener (or those whose target matches `target`); returns how many.
  std::size_t emit(ShellServices& shell, std::string_view event, const Json& payload,
                   std::optional<std::string_view> target = std::nullopt) const;
  std::size_t count(std::string_view event) const;

 private:
  std::uint32_t next_ = 1;
  std::map<std::string, std::vector<Listener>, std::less<>> listeners_;
};

}  // namespace kivo
