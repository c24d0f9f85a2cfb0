#pragma once
// The page bridge: the script injected before page scripts, and the handler of the command
// requests it sends to the bridge origin.
#include <map>
#include <string>
#include <string_view>

#include "kivo/access_list.hpp"
#include "kivo/channel.hpp"
#include "kivo/commands.hpp"
#include "kivo/serve.hpp"

namespace kivo {

inline constexpr std::string_view invokeKeyHeader = "Kivo-Invoke-Key";

struct IpcRequest {
  std::string url;     // ipcOrigin + "/" + the percent-encoded command key
  std::string method;  // "POST" (or the "OPTIONS" preflight)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;    // JSON arguments
  std::string windowLabel;
  std::string webviewLabel;
  std::string pageUrl;  // the address the web view shows, when the request carries no Origin
};

class Bridge {
 public:
  Bridge(std::string invokeKey, const AccessList& access, const CommandRouter& router, ChannelService& channel)
      : key_(std::move(invokeKey)), access_(access), router_(router), channel_(channel) {}

  AppResponse handle(const IpcRequest& request) const;
  // Runs in every page before its own scripts.
  std::string initScript(std::string_view windowLabel, std::string_view webviewLabel, char separator) const;
  const std::string& invokeKey() const { return key_; }

 private:
  std::string key_;
  const AccessList& access_;
  const CommandRouter& router_;
  ChannelService& channel_;
};

// "scheme://host[:port]" of an address, or an empty text.
std::string originOf(std::string_view url);

}  // namespace kivo
