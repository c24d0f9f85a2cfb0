/*
 * Checks the host context built from the compiled bundle: the application identity and package
 * details, the single main window's settings, and the access list for that window.
 */
#include <gtest/gtest.h>

#include <string>

#include "kivo/access_list.hpp"
#include "kivo/host_config.hpp"
#include "kivo/origin.hpp"

namespace {

const kivo::HostContext& context() {
  // Built on first use and then shared by every test in this file. take() moves the value out of
  // the result, which is why the result must be ok here.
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

TEST(config_test, the_record_carries_the_access_list_for_window_main) {
  const auto& access = context().access;
  // The access list has 92 entries.
  EXPECT_EQ(access.size(), 92u);
  const std::string app(kivo::appOrigin);
  // A command key is the group and the command joined by '|'. It is checked against an origin and
  // the labels of the window and the webview. The same command is refused for window and webview
  // labels that the list does not name.
  EXPECT_TRUE(kivo::checkAccess(access, "path|join", {app, "main", "main"}).ok());
  EXPECT_FALSE(kivo::checkAccess(access, "path|join", {app, "other", "other"}).ok());
}

}  // namespace
