#include <filesystem>
#include <gtest/gtest.h>

#include <set>

#include "kivo/host.hpp"
#include "kivo/origin.hpp"
#include "kivo/z85.hpp"
#include "shell_none.hpp"

namespace {

std::unique_ptr<kivo::Host> makeHost() {
  auto ctx = kivo::createHostContext(kivo::embeddedAssetBundle());
  EXPECT_TRUE(ctx.ok());
  auto host = kivo::HostBuilder().build(ctx.take());
  EXPECT_TRUE(host.ok());
  return host.take();
}

kivo::NoneShell& shellOf(kivo::Host& h) { return static_cast<kivo::NoneShell&>(h.shell()); }

kivo::IpcRequest command(const kivo::Host& host, const std::string& key, const kivo::Json& args) {
  kivo::IpcRequest r;
  r.url = std::string(kivo::ipcOrigin) + "/" + key;
  r.method = "POST";
  r.headers = {{"origin", std::string(kivo::appOrigin)}, {"kivo-invoke-key", host.bridge().invokeKey()}};
  r.body = args.dump();
  r.windowLabel = r.webviewLabel = "main";
  return r;
}

kivo::Json jsonBody(const kivo::AppResponse& r) { return kivo::Json::parse(r.body); }

TEST(z85_test, encodes_the_reference_vector_and_round_trips) {
  const std::vector<unsigned char> hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(kivo::z85Encode(hello), "HelloWorld");
  EXPECT_EQ(kivo::z85Decode("HelloWorld"), hello);
  EXPECT_FALSE(kivo::z85Encode(std::vector<unsigned char>{1, 2, 3}).has_value());
  EXPECT_FALSE(kivo::z85Decode("Hello~orld").has_value());
  EXPECT_FALSE(kivo::z85Decode("%%%%%").has_value());  // above 2^32
}

TEST(bridge_test, each_process_gets_its_own_20_character_key_of_16_random_bytes) {
  std::set<std::string> keys;
  for (int i = 0; i < 50; ++i) {
    const std::string key = kivo::makeInvokeKey();
    ASSERT_EQ(key.size(), 20u);
    ASSERT_EQ(kivo::z85Decode(key)->size(), 16u);
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 50u);
}

TEST(bridge_test, groups_are_registered_in_order_then_the_channel) {
  const auto host = makeHost();
  const std::vector<std::string> expected = {"path", "event", "window", "webview", "app",
                                             "resources", "image", "menu", "__channel"};
  EXPECT_EQ(host->router().names(), expected);
}

TEST(bridge_test, every_listed_command_except_tray_is_answered_by_its_group) {
  const auto host = makeHost();
  for (const auto& [key, entries] : host->context().access) {
    const std::string group = key.substr(0, key.find('|'));
    const kivo::CommandGroup* g = host->router().find(group);
    if (group == "tray") {
      EXPECT_EQ(g, nullptr);
      continue;
    }
    ASSERT_NE(g, nullptr) << key;
    const auto names = g->commandNames();
    EXPECT_NE(std::find(names.begin(), names.end(), key.substr(key.find('|') + 1)), names.end()) << key;
  }
}

TEST(bridge_test, commands_run_only_with_the_key_from_our_origin_in_main) {
  const auto host = makeHost();
  const kivo::Json join = {{"paths", {"a", "b"}}};

  const auto ok = host->handleIpc(command(*host, "path%7Cjoin", join));
  EXPECT_EQ(ok.status, 200);
  // The platform's own separator: "a/b" here, "a\\b" on Windows.
  EXPECT_EQ(jsonBody(ok), (std::filesystem::path("a") / "b").string());
  EXPECT_EQ(*ok.header("Access-Control-Allow-Origin"), kivo::appOrigin);

  auto wrongKey = command(*host, "path|join", join);
  wrongKey.headers["kivo-invoke-key"] = kivo::makeInvokeKey();
  auto noKey = command(*host, "path|join", join);
  noKey.headers.erase("kivo-invoke-key");
  auto otherOrigin = command(*host, "path|join", join);
  otherOrigin.headers["origin"] = "https://evil.example";
  auto otherWindow = command(*host, "path|join", join);
  otherWindow.windowLabel = otherWindow.webviewLabel = "second";
  for (const auto* r : {&wrongKey, &noKey, &otherOrigin, &otherWindow}) EXPECT_EQ(host->handleIpc(*r).status, 403);

  const auto setTitle = host->handleIpc(command(*host, "window|set_title", {{"title", "x"}}));
  EXPECT_EQ(setTitle.status, 403);
  const auto tray = host->handleIpc(command(*host, "tray|new", kivo::Json::object()));
  EXPECT_EQ(tray.status, 404);
  EXPECT_EQ(jsonBody(tray), "command group tray not found");
}

TEST(bridge_test, the_page_origin_stands_in_when_the_request_has_no_origin) {
  const auto host = makeHost();
  auto r = command(*host, "app|name", kivo::Json::object());
  r.headers.erase("origin");
  r.pageUrl = std::string(kivo::appOrigin) + "/s?id=1";
  EXPECT_EQ(jsonBody(host->handleIpc(r)), "Kivo");
  r.pageUrl = "https://evil.example/";
  EXPECT_EQ(host->handleIpc(r).status, 403);
}

TEST(bridge_test, preflight_and_bad_requests) {
  const auto host = makeHost();
  auto preflight = command(*host, "path|join", nullptr);
  preflight.method = "OPTIONS";
  const auto pre = host->handleIpc(preflight);
  EXPECT_EQ(pre.status, 204);
  EXPECT_NE(pre.header("Access-Control-Allow-Headers")->find("Kivo-Invoke-Key"), std::string::npos);

  auto get = command(*host, "path|join", nullptr);
  get.method = "GET";
  EXPECT_EQ(host->handleIpc(get).status, 405);
  auto notJson = command(*host, "path|join", nullptr);
  notJson.body = "{";
  EXPECT_EQ(host->handleIpc(notJson).status, 400);
  EXPECT_EQ(host->handleIpc(command(*host, "path|join", {{"paths", 3}})).status, 400);
  EXPECT_EQ(host->handleIpc(command(*host, "path|join", kivo::Json::object())).status, 400);
}

TEST(bridge_test, app_commands_report_the_identity) {
  const auto host = makeHost();
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "app|version", {}))), "0.1.0");
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "app|name", {}))), "Kivo");
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "app|identifier", {}))), "com.korvelhub.kivo");
}

TEST(bridge_test, window_commands_read_state_and_only_toggle_maximise) {
  const auto host = makeHost();
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "window|title", {}))), "Kivo");
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "window|inner_size", {})))["width"], 1280);
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "window|is_maximized", {}))), false);
  EXPECT_EQ(host->handleIpc(command(*host, "window|toggle_maximize", {})).status, 200);
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "window|is_maximized", {}))), true);
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "window|get_all_windows", {}))), kivo::Json::array({"main"}));
  EXPECT_EQ(host->handleIpc(command(*host, "window|title", {{"label", "nope"}})).status, 404);
}

TEST(bridge_test, events_reach_the_listening_page_until_it_stops_listening) {
  const auto host = makeHost();
  const auto id = jsonBody(host->handleIpc(command(*host, "event|listen", {{"event", "ping"}, {"handler", 7}})));
  host->handleIpc(command(*host, "event|emit", {{"event", "ping"}, {"payload", {{"n", 1}}}}));
  auto& scripts = shellOf(*host).scripts;
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].first, "main");
  EXPECT_NE(scripts[0].second.find("runCallback(7,"), std::string::npos);
  EXPECT_NE(scripts[0].second.find("\"n\":1"), std::string::npos);

  host->handleIpc(command(*host, "event|emit_to", {{"target", "elsewhere"}, {"event", "ping"}}));
  EXPECT_EQ(scripts.size(), 1u);
  host->handleIpc(command(*host, "event|unlisten", {{"event", "ping"}, {"eventId", id}}));
  host->handleIpc(command(*host, "event|emit", {{"event", "ping"}}));
  EXPECT_EQ(scripts.size(), 1u);
  EXPECT_EQ(host->handleIpc(command(*host, "event|emit", {{"event", "bad name!"}})).status, 400);
}

TEST(bridge_test, images_and_menus_live_as_resources_until_closed) {
  const auto host = makeHost();
  const auto rid = jsonBody(host->handleIpc(
      command(*host, "image|new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}})));
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "image|size", {{"rid", rid}}))),
            (kivo::Json{{"width", 2}, {"height", 1}}));
  EXPECT_EQ(host->handleIpc(command(*host, "image|new", {{"rgba", {1, 2, 3}}, {"width", 2}, {"height", 1}})).status,
            400);

  const auto menu = jsonBody(host->handleIpc(command(
      *host, "menu|new",
      {{"kind", "Menu"}, {"options", {{"items", {{{"text", "Open"}, {"id", "open"}}, {{"kind", "Check"}, {"text", "Pin"}}}}}}})));
  const auto menuRid = menu[0];
  const auto items = jsonBody(host->handleIpc(command(*host, "menu|items", {{"rid", menuRid}, {"kind", "Menu"}})));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "menu|text", {{"rid", items[0][0]}}))), "Open");
  host->handleIpc(command(*host, "menu|set_checked", {{"rid", items[1][0]}, {"checked", true}}));
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "menu|is_checked", {{"rid", items[1][0]}}))), true);
  EXPECT_EQ(host->handleIpc(command(*host, "menu|is_checked", {{"rid", items[0][0]}})).status, 400);
  EXPECT_EQ(host->handleIpc(command(*host, "menu|popup", {{"rid", menuRid}})).status, 200);
  EXPECT_EQ(shellOf(*host).popups, 1);

  EXPECT_EQ(host->handleIpc(command(*host, "resources|close", {{"rid", rid}})).status, 200);
  EXPECT_EQ(host->handleIpc(command(*host, "image|size", {{"rid", rid}})).status, 404);
  EXPECT_EQ(host->handleIpc(command(*host, "resources|close", {{"rid", rid}})).status, 404);
}

TEST(bridge_test, large_results_come_through_the_channel_in_pieces) {
  const auto host = makeHost();
  const std::uint32_t side = 300;  // 360,000 bytes: over 1 MiB as JSON text
  std::vector<int> rgba(std::size_t(side) * side * 4, 200);
  const auto rid = jsonBody(host->handleIpc(command(*host, "image|new", {{"rgba", rgba}, {"width", side}, {"height", side}})));
  const auto handle = jsonBody(host->handleIpc(command(*host, "image|rgba", {{"rid", rid}})));
  ASSERT_TRUE(handle.contains("__channel"));
  std::string whole;
  for (int i = 0; i < handle["pieces"].get<int>(); ++i) {
    const auto piece = host->handleIpc(command(*host, "__channel|fetch", {{"id", handle["__channel"]}, {"index", i}}));
    ASSERT_EQ(piece.status, 200);
    whole += piece.body;
  }
  EXPECT_EQ(kivo::Json::parse(whole).size(), rgba.size());
  // Fetched once: gone afterwards.
  EXPECT_EQ(host->handleIpc(command(*host, "__channel|fetch", {{"id", handle["__channel"]}, {"index", 0}})).status, 404);
}

TEST(bridge_test, the_injected_script_carries_key_labels_and_bridge_address) {
  const auto host = makeHost();
  const std::string script = host->bridge().initScript("main", "main", '/');
  EXPECT_NE(script.find(host->bridge().invokeKey()), std::string::npos);
  EXPECT_NE(script.find(std::string(kivo::ipcOrigin)), std::string::npos);
  EXPECT_NE(script.find("\"currentWindow\":{\"label\":\"main\"}"), std::string::npos);
  EXPECT_NE(script.find("__KIVO_HOST__"), std::string::npos);
}

}  // namespace
