#pragma once
// A shell without a display: windows exist as records only. Lets the core, its command groups
// and start-up run headless in tests.
#include <string>
#include <vector>

#include "kivo/shell.hpp"

namespace kivo {

class NoneShell final : public Shell {
 public:
  explicit NoneShell(const HostContext& context);

  std::vector<std::string> windowLabels() const override;
  std::optional<WindowState> windowState(std::string_view label) const override;
  std::vector<Monitor> monitors() const override;
  std::optional<Monitor> currentMonitor(std::string_view windowLabel) const override;
  std::optional<Monitor> primaryMonitor() const override;
  std::optional<Position> cursorPosition() const override { return std::nullopt; }
  Status toggleMaximize(std::string_view windowLabel) override;
  std::vector<WebviewInfo> webviews() const override;
  Status toggleDevtools(std::string_view webviewLabel) override;
  void evaluateScript(std::string_view webviewLabel, const std::string& script) override;
  Result<Icon> decodeImage(std::string_view bytes) const override;
  Status popupMenu(const MenuNode& menu, std::string_view windowLabel, std::optional<Position> at) override;
  Status setWindowMenu(std::string_view windowLabel, const MenuNode* menu) override;
  int run(Host& host) override;

  // What tests inspect.
  std::vector<std::pair<std::string, std::string>> scripts;  // (web view, script)
  std::vector<WindowState> windows;
  int popups = 0;
};

}  // namespace kivo
