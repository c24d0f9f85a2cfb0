#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kivo/access_list.hpp"
#include "kivo/glob.hpp"
#include "kivo/host_config.hpp"
#include "kivo/origin.hpp"
#include "kivo/semver.hpp"

namespace {

const kivo::HostContext& context() {
  static const kivo::HostContext ctx = kivo::createHostContext(kivo::embeddedAssetBundle()).take();
  return ctx;
}

TEST(config_test, identity_and_package_details) {
  const auto& c = context();
  EXPECT_EQ(c.config.appName, "Kivo");
  EXPECT_EQ(c.config.appIdentifier, "com.korvelhub.kivo");
  EXPECT_EQ(c.package.name, "Kivo");
  EXPECT_EQ(c.package.version.text(), "0.1.0");
  EXPECT_EQ(c.package.authors, "");
  EXPECT_EQ(c.package.description, "Kivo — team conversation, sealed end to end");
  EXPECT_EQ(c.package.packageName, "kivo");
  EXPECT_FALSE(c.config.contentPolicy.has_value());
  EXPECT_EQ(c.config.frontendDir, "../out");
  ASSERT_NE(c.assets, nullptr);
  EXPECT_TRUE(c.assets->get("/index.html").has_value());
}

TEST(config_test, exactly_one_window_main_with_its_settings) {
  const auto& c = context();
  ASSERT_EQ(c.config.windowList.size(), 1u);
  const kivo::WindowSettings* w = c.window("main");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->create);
  EXPECT_EQ(w->url, "index.html");
  EXPECT_EQ(w->title, "Kivo");
  EXPECT_EQ(w->width, 1280);
  EXPECT_EQ(w->height, 820);
  EXPECT_EQ(w->minWidth, 900);
  EXPECT_EQ(w->minHeight, 600);
  EXPECT_FALSE(w->maxWidth.has_value());
  EXPECT_TRUE(w->center);
  EXPECT_TRUE(w->resizable && w->maximizable && w->minimizable && w->closable);
  EXPECT_TRUE(w->dragDropEnabled);
  EXPECT_FALSE(w->incognito);
  EXPECT_FALSE(w->zoomHotkeysEnabled);
  EXPECT_FALSE(w->useHttpsScheme);
  EXPECT_FALSE(w->fullscreen || w->maximized || w->transparent || w->alwaysOnTop);
}

TEST(access_list_test, holds_92_keys_each_with_one_entry_for_main_on_our_origin) {
  const auto& list = context().access;
  EXPECT_EQ(list.size(), 92u);
  std::map<std::string, int> perGroup;
  std::string previous;
  for (const auto& [key, entries] : list) {
    EXPECT_LT(previous, key);
    previous = key;
    ASSERT_EQ(entries.size(), 1u) << key;
    const kivo::AccessEntry& e = entries.front();
    EXPECT_EQ(e.callerContext.kind, kivo::CallerContext::Kind::Local);
    ASSERT_EQ(e.windowPatterns.size(), 1u);
    EXPECT_EQ(e.windowPatterns.front().pattern(), "main");
    EXPECT_TRUE(e.webviewPatterns.empty());
    EXPECT_FALSE(e.scope.has_value());
    ++perGroup[key.substr(0, key.find('|'))];
  }
  const std::map<std::string, int> expected = {{"app", 8},  {"event", 4},     {"image", 5},  {"menu", 22},    {"path", 8},
                                               {"resources", 1}, {"tray", 12}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(perGroup, expected);
}

TEST(access_list_test, the_check_allows_only_listed_commands_from_main_on_our_origin) {
  struct Row {
    const char* key;
    std::string origin;
    const char* window;
    bool allowed;
  };
  const std::string app(kivo::appOrigin);
  for (const Row& r : {Row{"path|join", app, "main", true}, Row{"tray|new", app, "main", true},
                       Row{"window|inner_size", app, "main", true},
                       Row{"path|join", "https://evil.example", "main", false},
                       Row{"path|join", "http://kivo.localhost.evil", "main", false}, Row{"path|join", "", "main", false},
                       Row{"path|join", app, "other", false}, Row{"path|join", app, "mainx", false},
                       Row{"window|set_title", app, "main", false}, Row{"window|close", app, "main", false},
                       Row{"path|", app, "main", false}}) {
    const auto result = kivo::checkAccess(context().access, r.key, {r.origin, r.window, r.window});
    EXPECT_EQ(result.ok(), r.allowed) << r.key << " from " << r.origin << " in " << r.window;
    if (!result.ok()) {
      EXPECT_EQ(result.error().kind, kivo::ErrorKind::Refused);
    }
  }
}

TEST(semver_test, parses_strict_semantic_versions) {
  struct Row {
    const char* text;
    bool ok;
  };
  for (const Row& r : {Row{"0.1.0", true}, Row{"10.20.30", true}, Row{"1.0.0-alpha.1", true}, Row{"1.0.0+build.5", true},
                       Row{"1.0.0-rc.1+sha.5114f85", true}, Row{"0.1", false}, Row{"0.1.0.0", false},
                       Row{"01.1.0", false}, Row{"1.0.0-01", false}, Row{"1.0.0-", false}, Row{"v1.0.0", false},
                       Row{"", false}, Row{"1..0", false}, Row{"1.0.x", false}, Row{"1.0.0-a..b", false}}) {
    const auto v = kivo::parseVersion(r.text);
    EXPECT_EQ(v.ok(), r.ok) << r.text;
    if (v.ok()) {
      EXPECT_EQ(v.value().text(), r.text);
    }
  }
  const auto v = kivo::parseVersion("0.1.0");
  EXPECT_EQ(v.value().major, 0u);
  EXPECT_EQ(v.value().minor, 1u);
  EXPECT_EQ(v.value().patch, 0u);
}

TEST(glob_test, matches_labels_and_rejects_broken_patterns) {
  struct Row {
    const char* pattern;
    const char* text;
    bool match;
  };
  for (const Row& r : {Row{"main", "main", true}, Row{"main", "Main", false}, Row{"main", "main2", false},
                       Row{"m*", "main", true}, Row{"*", "", true}, Row{"ma?n", "main", true},
                       Row{"[lm]ain", "main", true}, Row{"[!m]ain", "main", false}, Row{"a\\*", "a*", true},
                       Row{"a\\*", "ab", false}, Row{"*n", "main", true}, Row{"*x*", "main", false}}) {
    const auto g = kivo::Glob::compile(r.pattern);
    ASSERT_TRUE(g.ok()) << r.pattern;
    EXPECT_EQ(g.value().matches(r.text), r.match) << r.pattern << " ~ " << r.text;
  }
  EXPECT_FALSE(kivo::Glob::compile("[main").ok());
  EXPECT_FALSE(kivo::Glob::compile("main\\").ok());
  EXPECT_FALSE(kivo::buildAccessList("[main").ok());
}

}  // namespace
