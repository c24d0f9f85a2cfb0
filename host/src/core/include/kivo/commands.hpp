#pragma once
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/access_list.hpp"
#include "kivo/error.hpp"

namespace kivo {

using Json = nlohmann::json;

// One built-in command group: named commands taking JSON arguments.
class CommandGroup {
 public:
  using Handler = std::function<Result<Json>(const Json& args, const Caller& caller)>;
  explicit CommandGroup(std::string name) : name_(std::move(name)) {}
  virtual ~CommandGroup() = default;
  const std::string& name() const { return name_; }
  virtual void initialise() {}
  Result<Json> invoke(std::string_view command, const Json& args, const Caller& caller) const;
  std::vector<std::string> commandNames() const;

 protected:
  void on(std::string command, Handler handler) { handlers_.emplace(std::move(command), std::move(handler)); }

 private:
  std::string name_;
  std::map<std::string, Handler, std::less<>> handlers_;
};

// The registered groups, in registration order.
class CommandRouter {
 public:
  Status add(std::unique_ptr<CommandGroup> group);
  void initialiseAll();
  std::vector<std::string> names() const;
  const CommandGroup* find(std::string_view name) const;
  // `key` is "<group>|<command>"; an unregistered group is the unknown-group error.
  Result<Json> invoke(std::string_view key, const Json& args, const Caller& caller) const;

 private:
  std::vector<std::unique_ptr<CommandGroup>> groups_;
};

// Reading arguments: a clear error names the missing or mistyped field.
Result<Json> requireField(const Json& args, std::string_view field);
HostError badArgument(std::string_view field, std::string_view expected);

}  // namespace kivo
