/*
 * Tests the host's command groups end to end by sending requests through handleIpc, built as the
 * page bridge would send them from window main. makeHost builds a host around the compiled bundle
 * with the shell that has no display. shellOf exposes the scripts and popups that shell records,
 * so tests can see what reached the page. Each test builds its own host, so state such as the
 * maximised flag, event listeners or resources never carries over between tests.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "host_fixture.hpp"

namespace {

using host_fixture::command;
using host_fixture::jsonBody;
using host_fixture::makeHost;
using host_fixture::shellOf;

// Groups are registered in a fixed order, with the __channel entry last.
TEST(groups_test, groups_are_registered_in_order_then_the_channel) {
  const auto host = makeHost();
  const std::vector<std::string> expected = {"path", "event", "window", "webview", "app",
                                             "resources", "image", "menu", "__channel"};
  EXPECT_EQ(host->router().names(), expected);
}

// Checks every command in the access list against the router. The group is the text before the
// first '|'. Access-list entries for tray have no registered group and are expected to find none.
TEST(groups_test, every_listed_command_except_tray_is_answered_by_its_group) {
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

// The answers come from the package and configuration details that config_test checks.
TEST(groups_test, app_commands_report_the_identity) {
  const auto host = makeHost();
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "app|version", {}))), "0.1.0");
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "app|name", {}))), "Kivo");
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "app|identifier", {}))), "com.korvelhub.kivo");
}

// The width comes from the configured 1280. toggle_maximize is the only call here that changes
// anything, and the next is_maximized call sees the change.
TEST(groups_test, window_commands_read_state_and_only_toggle_maximise) {
  const auto host = makeHost();
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "window|title", {}))), "Kivo");
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "window|inner_size", {})))["width"], 1280);
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "window|is_maximized", {}))), false);
  EXPECT_EQ(host->handleIpc(command(*host, "window|toggle_maximize", {})).status, 200);
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "window|is_maximized", {}))), true);
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "window|get_all_windows", {}))), kivo::Json::array({"main"}));
  // A label that names no window gives 404.
  EXPECT_EQ(host->handleIpc(command(*host, "window|title", {{"label", "nope"}})).status, 404);
}

// The window's devtools setting is optional. When it is unset, debug builds allow the developer
// tools and release builds do not, while an explicit true or false holds in either kind of build.
TEST(groups_test, developer_tools_open_only_where_the_settings_or_a_debug_build_allow) {
#ifdef NDEBUG
  const bool byDefault = false;  // release builds: unset means off
#else
  const bool byDefault = true;
#endif
  struct Row {
    std::optional<bool> setting;
    bool opens;
  };
  for (const Row& r : {Row{std::nullopt, byDefault}, Row{true, true}, Row{false, false}}) {
    // adjust edits the first window's settings before the host is built from them.
    const auto host = makeHost([&](kivo::HostContext& c) { c.config.windowList.front().devtools = r.setting; });
    const auto res = host->handleIpc(command(*host, "webview|toggle_devtools", {}));
    EXPECT_EQ(res.status == 200, r.opens) << "setting " << (r.setting ? (*r.setting ? "true" : "false") : "unset");
    if (!r.opens) {
      EXPECT_EQ(jsonBody(res), "developer tools are off in this build");
    }
  }
}

TEST(groups_test, events_reach_the_listening_page_until_it_stops_listening) {
  const auto host = makeHost();
  // listen returns a listener id, which unlisten needs later. The handler number reappears in the
  // script sent to the page.
  const auto id = jsonBody(host->handleIpc(command(*host, "event|listen", {{"event", "ping"}, {"handler", 7}})));
  host->handleIpc(command(*host, "event|emit", {{"event", "ping"}, {"payload", {{"n", 1}}}}));
  // The shell with no display records each script as a window label and the script text, so
  // delivered events can be counted.
  auto& scripts = shellOf(*host).scripts;
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].first, "main");
  EXPECT_NE(scripts[0].second.find("runCallback(7,"), std::string::npos);
  EXPECT_NE(scripts[0].second.find("\"n\":1"), std::string::npos);

  // emit_to a target that is not listening runs nothing.
  host->handleIpc(command(*host, "event|emit_to", {{"target", "elsewhere"}, {"event", "ping"}}));
  EXPECT_EQ(scripts.size(), 1u);
  host->handleIpc(command(*host, "event|unlisten", {{"event", "ping"}, {"eventId", id}}));
  host->handleIpc(command(*host, "event|emit", {{"event", "ping"}}));
  EXPECT_EQ(scripts.size(), 1u);
  // An event name containing a space or '!' is rejected with 400.
  EXPECT_EQ(host->handleIpc(command(*host, "event|emit", {{"event", "bad name!"}})).status, 400);
}

TEST(groups_test, images_and_menus_live_as_resources_until_closed) {
  const auto host = makeHost();
  // The rgba length must equal width times height times 4. Here 2 × 1 × 4 = 8 bytes passes, and
  // the 3-byte request below gives 400.
  const auto rid = jsonBody(host->handleIpc(
      command(*host, "image|new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}})));
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "image|size", {{"rid", rid}}))),
            (kivo::Json{{"width", 2}, {"height", 1}}));
  EXPECT_EQ(host->handleIpc(command(*host, "image|new", {{"rgba", {1, 2, 3}}, {"width", 2}, {"height", 1}})).status,
            400);

  const auto menu = jsonBody(host->handleIpc(command(
      *host, "menu|new",
      {{"kind", "Menu"}, {"options", {{"items", {{{"text", "Open"}, {"id", "open"}}, {{"kind", "Check"}, {"text", "Pin"}}}}}}})));
  // menu|new answers with an array whose first element is the resource id.
  const auto menuRid = menu[0];
  // Each item comes back as an array whose first element is the item's resource id.
  const auto items = jsonBody(host->handleIpc(command(*host, "menu|items", {{"rid", menuRid}, {"kind", "Menu"}})));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "menu|text", {{"rid", items[0][0]}}))), "Open");
  host->handleIpc(command(*host, "menu|set_checked", {{"rid", items[1][0]}, {"checked", true}}));
  EXPECT_EQ(jsonBody(host->handleIpc(command(*host, "menu|is_checked", {{"rid", items[1][0]}}))), true);
  // Asking the checked state of an item that is not a check item gives 400.
  EXPECT_EQ(host->handleIpc(command(*host, "menu|is_checked", {{"rid", items[0][0]}})).status, 400);
  EXPECT_EQ(host->handleIpc(command(*host, "menu|popup", {{"rid", menuRid}})).status, 200);
  // The popup reaches the shell, which counts it.
  EXPECT_EQ(shellOf(*host).popups, 1);

  EXPECT_EQ(host->handleIpc(command(*host, "resources|close", {{"rid", rid}})).status, 200);
  // Once a resource is closed its id no longer resolves, so a second close also gives 404.
  EXPECT_EQ(host->handleIpc(command(*host, "image|size", {{"rid", rid}})).status, 404);
  EXPECT_EQ(host->handleIpc(command(*host, "resources|close", {{"rid", rid}})).status, 404);
}

}  // namespace
