#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/error.hpp"
#include "kivo/glob.hpp"

namespace kivo {

// Pages may call commands only from our own origin (local) or from a listed remote address.
struct CallerContext {
  enum class Kind { Local, Remote } kind = Kind::Local;
  std::vector<Glob> remoteUrls;  // Remote only
};

struct AccessEntry {
  CallerContext callerContext;
  std::vector<Glob> windowPatterns;
  std::vector<Glob> webviewPatterns;
  std::optional<std::string> scope;
};

// Command key ("<group>|<command>") to its entries, ordered by key text.
using AccessList = std::map<std::string, std::vector<AccessEntry>, std::less<>>;

std::string commandKey(std::string_view group, std::string_view command);

// The commands the built-in groups' default permission sets grant, by group.
struct GroupCommands {
  std::string_view group;
  std::vector<std::string_view> commands;
};
const std::vector<GroupCommands>& defaultGrantedCommands();

// Every granted command for pages of our origin in windows matching `windowPattern`.
Result<AccessList> buildAccessList(std::string_view windowPattern);

// Who is asking: what the bridge knows about the calling page.
struct Caller {
  std::string origin;  // the page's origin as the web view reports it
  std::string windowLabel;
  std::string webviewLabel;
};

// Allowed when the key is listed, the page is of our origin (or a listed remote), and the
// window or web-view label matches. Otherwise the refusal error.
Status checkAccess(const AccessList& list, std::string_view key, const Caller& caller);

}  // namespace kivo
