/*
 * Tests the app request handler and the asset resolver. serveAppRequest maps a URL to a bundle
 * path, resolveAsset tries candidate keys in order, and the response carries the bytes, a content
 * type and an allow-origin header. Most rows use the embedded fixture export. MapAssets supplies
 * hand-made bundles for cases the export cannot hold, such as one with no root page or one with
 * every candidate present. Failing lookups, candidate order and UTF-8 repair are checked directly
 * on resolveAsset.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fixture.hpp"
#include "kivo/origin.hpp"
#include "kivo/resolve_asset.hpp"
#include "kivo/serve.hpp"

namespace {

// Function-local static: built on the first call and reused by every later one.
const kivo::EmbeddedAssets& assets() {
  static const kivo::EmbeddedAssets a(kivo::embeddedAssetBundle());
  return a;
}

std::string at(const std::string& path) { return std::string(kivo::appOrigin) + path; }

// A bundle of given files, for the cases the fixture export cannot hold.
class MapAssets final : public kivo::AssetReader {
 public:
  using Files = std::map<std::string, std::string, std::less<>>;
  // Takes the map by value and moves it in, so callers can pass a temporary.
  explicit MapAssets(Files files) : files_(std::move(files)) {}
  // Lets a test remove the current winning candidate and watch the next one take over.
  void erase(const std::string& key) { files_.erase(key); }
  void setup() override {}
  // Returns a copy of the stored bytes, or nullopt when the key is absent; setup, iterate and
  // scriptHashesFor do nothing here.
  std::optional<kivo::Bytes> get(std::string_view key) const override {
    const auto it = files_.find(key);
    if (it == files_.end()) return std::nullopt;
    return kivo::Bytes(it->second.begin(), it->second.end());
  }
  void iterate(const std::function<void(std::string_view, std::string_view)>&) const override {}
  std::vector<std::string_view> scriptHashesFor(std::string_view) const override { return {}; }

 private:
  Files files_;
};

TEST(serve_test, lookups_follow_the_fallback_order) {
  struct Row {
    std::string url;
    const char* file;  // whose bytes come back
    const char* type;
  };
  // The rows show these fallbacks: a missing .svg serves the root page but keeps its own image
  // type, while a missing .js falls back as text/html. Paths with ".." segments end at the root
  // page, and a URL on another host is still answered from the bundle.
  const Row rows[] = {
      {at("/"), "/index.html", "text/html"},
      {std::string(kivo::appOrigin), "/index.html", "text/html"},
      // A route as its folder's index page.
      {at("/s"), "/s/index.html", "text/html"},
      {at("/s/"), "/s/index.html", "text/html"},
      {at("/s?id=k57&m=9#top"), "/s/index.html", "text/html"},
      // The static export's own layout: each route a page beside a folder of its route data.
      {at("/signin"), "/signin.html", "text/html"},
      {at("/signin?code=x1"), "/signin.html", "text/html"},
      {at("/signin/"), "/signin.html", "text/html"},     // one trailing slash is dropped...
      {at("/signin//"), "/index.html", "text/html"},     // ...only one
      {at("/signin.txt?_rsc=9"), "/signin.txt", "text/plain"},
      {at("/signin/__next._tree.txt"), "/signin/__next._tree.txt", "text/plain"},
      {at("/brand/3d"), "/brand/3d.html", "text/html"},
      {at("/brand/3d/"), "/brand/3d.html", "text/html"},
      {at("/notes"), "/notes.html", "text/html"},        // the page wins over the folder's index
      {at("/notes/"), "/notes.html", "text/html"},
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
    // Every row, fallbacks included, answers 200.
    EXPECT_EQ(res.status, 200) << r.url;
    ASSERT_NE(res.header("Content-Type"), nullptr) << r.url;
    EXPECT_EQ(*res.header("Content-Type"), r.type) << r.url;
    EXPECT_EQ(res.body, fixture::file(r.file)) << r.url;
    ASSERT_NE(res.header("Access-Control-Allow-Origin"), nullptr) << r.url;
    EXPECT_EQ(*res.header("Access-Control-Allow-Origin"), kivo::appOrigin) << r.url;
    EXPECT_EQ(res.header("Content-Security-Policy"), nullptr) << r.url;
  }
}

// A bundle without a root page is the only way every candidate misses.
TEST(serve_test, a_miss_of_every_candidate_is_a_500_that_still_names_the_origin) {
  const MapAssets empty(MapAssets::Files{});
  // The 500 body names the path without its query or leading slash, so "/notes?x=1" gives "asset
  // not found: notes". An empty path is reported as index.html.
  const kivo::AppResponse res = kivo::serveAppRequest(empty, at("/notes?x=1"));
  EXPECT_EQ(res.status, 500);
  EXPECT_EQ(res.body, "asset not found: notes");
  ASSERT_NE(res.header("Content-Type"), nullptr);
  EXPECT_EQ(*res.header("Content-Type"), "text/plain");
  ASSERT_NE(res.header("Access-Control-Allow-Origin"), nullptr);
  EXPECT_EQ(*res.header("Access-Control-Allow-Origin"), kivo::appOrigin);

  const auto root = kivo::resolveAsset(empty, "");
  ASSERT_FALSE(root.ok());
  EXPECT_EQ(root.error().message, "asset not found: index.html");
}

// Every candidate present under its own bytes: taking away the winner each time shows the order.
TEST(serve_test, candidates_are_the_path_then_html_then_the_folder_index_then_the_root) {
  MapAssets assets(MapAssets::Files{{"/report", "the file itself"},
                    {"/report.html", "<!DOCTYPE html>the page"},
                    {"/report/index.html", "<!DOCTYPE html>the folder's page"},
                    {"/index.html", "<!DOCTYPE html>the root page"}});
  // Each pass reads the current winner's bytes and checks that both the bare and the slash-ended
  // path return them. It then erases that key so the next candidate must win.
  for (const char* key : {"/report", "/report.html", "/report/index.html", "/index.html"}) {
    const kivo::Bytes expected = *assets.get(key);
    for (const char* path : {"/report", "/report/"}) {
      const auto asset = kivo::resolveAsset(assets, path);
      ASSERT_TRUE(asset.ok()) << path;
      EXPECT_EQ(asset.value().bytes, std::string(expected.begin(), expected.end())) << path << " should come from " << key;
    }
    assets.erase(key);
  }
}

// Pages that are not valid UTF-8 are served with U+FFFD in place of the bad bytes.
TEST(serve_test, invalid_utf8_in_a_page_is_replaced) {
  // The lone byte after "caf" starts no valid sequence, so it is replaced by the three bytes of
  // U+FFFD while the type stays text/html.
  const MapAssets assets(MapAssets::Files{{"/index.html", "<!DOCTYPE html>caf\xE9"}});
  const auto asset = kivo::resolveAsset(assets, "/");
  ASSERT_TRUE(asset.ok());
  EXPECT_EQ(asset.value().bytes, "<!DOCTYPE html>caf\xEF\xBF\xBD");
  EXPECT_EQ(asset.value().contentType, "text/html");
}

}  // namespace
