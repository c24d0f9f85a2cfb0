#pragma once
// A host around the fixture bundle with the display-less shell, and command requests as the
// page bridge sends them from window "main" on the application origin.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "kivo/host.hpp"
#include "kivo/origin.hpp"
#include "shell_none.hpp"

namespace host_fixture {

// `adjust` changes the built configuration before the host is made from it.
inline std::unique_ptr<kivo::Host> makeHost(const std::function<void(kivo::HostContext&)>& adjust = {}) {
  auto ctx = kivo::createHostContext(kivo::embeddedAssetBundle());
  EXPECT_TRUE(ctx.ok());
  if (adjust) adjust(ctx.value());
  auto host = kivo::HostBuilder().build(ctx.take());
  EXPECT_TRUE(host.ok());
  return host.take();
}

inline kivo::NoneShell& shellOf(kivo::Host& h) { return static_cast<kivo::NoneShell&>(h.shell()); }

inline kivo::IpcRequest command(const kivo::Host& host, const std::string& key, const kivo::Json& args) {
  kivo::IpcRequest r;
  r.url = std::string(kivo::ipcOrigin) + "/" + key;
  r.method = "POST";
  r.headers = {{"origin", std::string(kivo::appOrigin)}, {"kivo-invoke-key", host.bridge().invokeKey()}};
  r.body = args.dump();
  r.windowLabel = r.webviewLabel = "main";
  return r;
}

inline kivo::Json jsonBody(const kivo::AppResponse& r) { return kivo::Json::parse(r.body); }

}  // namespace host_fixture
