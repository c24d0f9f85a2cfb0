#include <gtest/gtest.h>

#include <string>

#include "fixture.hpp"
#include "kivo/origin.hpp"
#include "kivo/resolve_asset.hpp"
#include "kivo/serve.hpp"

namespace {

const kivo::EmbeddedAssets& assets() {
  static const kivo::EmbeddedAssets a(kivo::embeddedAssetBundle());
  return a;
}

std::string at(const std::string& path) { return std::string(kivo::appOrigin) + path; }

TEST(serve_test, lookups_follow_the_fallback_order) {
  struct Row {
    std::string url;
    const char* file;  // whose bytes come back
    const char* type;
  };
  const Row rows[] = {
      {at("/"), "/index.html", "text/html"},
      {std::string(kivo::appOrigin), "/index.html", "text/html"},
      {at("/s"), "/s/index.html", "text/html"},
      {at("/s/"), "/s/index.html", "text/html"},
      {at("/s?id=k57&m=9#top"), "/s/index.html", "text/html"},
      {at("/notes/index.txt?_rsc=1x2y"), "/notes/index.txt", "text/plain"},
      {at("/water%20sound%20notes.txt"), "/water sound notes.txt", "text/plain"},
      {at("/no/such/route"), "/index.html", "text/html"},
      {at("/a/../index.html"), "/index.html", "text/html"},
      {at("/a/../s/index.html"), "/index.html", "text/html"},
      {at("/brand/missing.svg"), "/index.html", "image/svg+xml"},
      {at("/_next/static/chunks/missing.js"), "/index.html", "text/html"},
      {at("/_next/static/chunks/probe.js"), "/_next/static/chunks/probe.js", "text/javascript"},
      {at("/icon.png?v=2"), "/icon.png", "image/png"},
      {"http://elsewhere.example/s", "/index.html", "text/html"},
  };
  for (const Row& r : rows) {
    const kivo::AppResponse res = kivo::serveAppRequest(assets(), r.url);
    EXPECT_EQ(res.status, 200) << r.url;
    ASSERT_NE(res.header("Content-Type"), nullptr) << r.url;
    EXPECT_EQ(*res.header("Content-Type"), r.type) << r.url;
    EXPECT_EQ(res.body, fixture::file(r.file)) << r.url;
    ASSERT_NE(res.header("Access-Control-Allow-Origin"), nullptr) << r.url;
    EXPECT_EQ(*res.header("Access-Control-Allow-Origin"), kivo::appOrigin) << r.url;
    EXPECT_EQ(res.header("Content-Security-Policy"), nullptr) << r.url;
  }
}

// A bundle without a root page: the only way every candidate misses.
class EmptyAssets final : public kivo::AssetReader {
 public:
  void setup() override {}
  std::optional<kivo::Bytes> get(std::string_view) const override { return std::nullopt; }
  void iterate(const std::function<void(std::string_view, std::string_view)>&) const override {}
  std::vector<std::string_view> scriptHashesFor(std::string_view) const override { return {}; }
};

TEST(serve_test, a_miss_of_every_candidate_is_a_500_that_still_names_the_origin) {
  const kivo::AppResponse res = kivo::serveAppRequest(EmptyAssets(), at("/notes?x=1"));
  EXPECT_EQ(res.status, 500);
  EXPECT_EQ(res.body, "asset not found: notes");
  ASSERT_NE(res.header("Content-Type"), nullptr);
  EXPECT_EQ(*res.header("Content-Type"), "text/plain");
  ASSERT_NE(res.header("Access-Control-Allow-Origin"), nullptr);
  EXPECT_EQ(*res.header("Access-Control-Allow-Origin"), kivo::appOrigin);

  const auto root = kivo::resolveAsset(EmptyAssets(), "");
  ASSERT_FALSE(root.ok());
  EXPECT_EQ(root.error().message, "asset not found: index.html");
}

// Pages that are not valid UTF-8 are served with U+FFFD in place of the bad bytes.
class OnePage final : public kivo::AssetReader {
 public:
  void setup() override {}
  std::optional<kivo::Bytes> get(std::string_view key) const override {
    if (key != "/index.html") return std::nullopt;
    const std::string page = "<!DOCTYPE html>caf\xE9";
    return kivo::Bytes(page.begin(), page.end());
  }
  void iterate(const std::function<void(std::string_view, std::string_view)>&) const override {}
  std::vector<std::string_view> scriptHashesFor(std::string_view) const override { return {}; }
};

TEST(serve_test, invalid_utf8_in_a_page_is_replaced) {
  const auto asset = kivo::resolveAsset(OnePage(), "/");
  ASSERT_TRUE(asset.ok());
  EXPECT_EQ(asset.value().bytes, "<!DOCTYPE html>caf\xEF\xBF\xBD");
  EXPECT_EQ(asset.value().contentType, "text/html");
}

}  // namespace
