/*
 * Drives handleIpc of a fixture host with command requests, checking the invoke key, the origin
 * and window checks, request validation, large results split over a channel and the script
 * injected into pages.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "host_fixture.hpp"
#include "kivo/z85.hpp"

namespace {

using host_fixture::command;
using host_fixture::jsonBody;
using host_fixture::makeHost;

TEST(bridge_test, each_process_gets_its_own_20_character_key_of_16_random_bytes) {
  std::set<std::string> keys;
  for (int i = 0; i < 50; ++i) {
    const std::string key = kivo::makeInvokeKey();
    ASSERT_EQ(key.size(), 20u);
    // Z85 writes 4 bytes as 5 characters, so 16 bytes take 20; 50 distinct keys show no repeat
    // across calls.
    ASSERT_EQ(kivo::z85Decode(key)->size(), 16u);
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 50u);
}

TEST(bridge_test, commands_run_only_with_the_key_from_our_origin_in_main) {
  const auto host = makeHost();
  const kivo::Json join = {{"paths", {"a", "b"}}};

  // The command name arrives percent-encoded, %7C standing for the bar, and is still understood.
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
  // Any one failed check refuses the call with 403.
  for (const auto* r : {&wrongKey, &noKey, &otherOrigin, &otherWindow}) EXPECT_EQ(host->handleIpc(*r).status, 403);

  const auto setTitle = host->handleIpc(command(*host, "window|set_title", {{"title", "x"}}));
  // set_title is not on the access list and is refused; tray|new passes the list but finds no tray
  // group here, giving 404 with that text.
  EXPECT_EQ(setTitle.status, 403);
  const auto tray = host->handleIpc(command(*host, "tray|new", kivo::Json::object()));
  EXPECT_EQ(tray.status, 404);
  EXPECT_EQ(jsonBody(tray), "command group tray not found");
}

TEST(bridge_test, the_page_origin_stands_in_when_the_request_has_no_origin) {
  const auto host = makeHost();
  auto r = command(*host, "app|name", kivo::Json::object());
  // Without an Origin header the page URL's origin is checked; its path and query don't matter.
  r.headers.erase("origin");
  r.pageUrl = std::string(kivo::appOrigin) + "/s?id=1";
  EXPECT_EQ(jsonBody(host->handleIpc(r)), "Kivo");
  r.pageUrl = "https://evil.example/";
  EXPECT_EQ(host->handleIpc(r).status, 403);
}

TEST(bridge_test, an_opaque_origin_is_refused_even_inside_a_page_of_ours) {
  const auto host = makeHost();
  for (const char* key : {"app|name", "__channel|fetch"}) {
    auto r = command(*host, key, {{"id", 1}, {"index", 0}});
    // An origin of null is refused whatever the page URL, channel fetches included.
    r.headers["origin"] = "null";
    r.pageUrl = std::string(kivo::appOrigin) + "/index.html";
    EXPECT_EQ(host->handleIpc(r).status, 403) << key;
  }
}

TEST(bridge_test, preflight_and_bad_requests) {
  const auto host = makeHost();
  auto preflight = command(*host, "path|join", nullptr);
  preflight.method = "OPTIONS";
  const auto pre = host->handleIpc(preflight);
  // The preflight answers 204 and names the key header among the allowed ones.
  EXPECT_EQ(pre.status, 204);
  EXPECT_NE(pre.header("Access-Control-Allow-Headers")->find("Kivo-Invoke-Key"), std::string::npos);

  auto get = command(*host, "path|join", nullptr);
  get.method = "GET";
  // GET gives 405; a broken body, a field of the wrong type and a missing field each give 400.
  EXPECT_EQ(host->handleIpc(get).status, 405);
  auto notJson = command(*host, "path|join", nullptr);
  notJson.body = "{";
  EXPECT_EQ(host->handleIpc(notJson).status, 400);
  EXPECT_EQ(host->handleIpc(command(*host, "path|join", {{"paths", 3}})).status, 400);
  EXPECT_EQ(host->handleIpc(command(*host, "path|join", kivo::Json::object())).status, 400);
}

TEST(bridge_test, large_results_come_through_the_channel_in_pieces) {
  const auto host = makeHost();
  const std::uint32_t side = 300;  // 360,000 bytes: over 1 MiB as JSON text
  std::vector<int> rgba(std::size_t(side) * side * 4, 200);
  // image|new returns a resource id; reading its pixels back yields a channel handle with an id
  // and a piece count in place of the data.
  const auto rid = jsonBody(host->handleIpc(command(*host, "image|new", {{"rgba", rgba}, {"width", side}, {"height", side}})));
  const auto handle = jsonBody(host->handleIpc(command(*host, "image|rgba", {{"rid", rid}})));
  ASSERT_TRUE(handle.contains("__channel"));
  std::string whole;
  // Pieces are fetched in order and joined into one JSON text holding all 360,000 values.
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
  // The script must contain the invoke key, the IPC origin, the current window label as JSON and
  // the page-side host object name.
  const std::string script = host->bridge().initScript("main", "main", '/');
  EXPECT_NE(script.find(host->bridge().invokeKey()), std::string::npos);
  EXPECT_NE(script.find(std::string(kivo::ipcOrigin)), std::string::npos);
  EXPECT_NE(script.find("\"currentWindow\":{\"label\":\"main\"}"), std::string::npos);
  EXPECT_NE(script.find("__KIVO_HOST__"), std::string::npos);
}

}  // namespace
