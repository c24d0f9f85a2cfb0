/*
 * Checks the asset bundle compiled into the test program against the fixture export it was built
 * from. The tests cover lookup through the file map, rejection of near-miss paths, the sorted
 * script hashes, the Brotli decoder on its own, and the EmbeddedAssets reader. The reader is also
 * tested with one entry cut short, to show that a damaged entry reads as absent while the others
 * stay readable. compress builds Brotli streams for the decoder tests.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "kivo/asset_reader.hpp"
#include "kivo/bundle_index.hpp"
#include "kivo/bundle_read.hpp"

namespace {

// The file map of the compiled bundle. It is the lookup table that every path test here reads.
const kivo::BundleMap& fileMap() { return kivo::embeddedAssetBundle().fileMap; }

std::string asText(const kivo::Bytes& b) { return {b.begin(), b.end()}; }

kivo::Bytes compress(const std::string& plain, int quality = 11) {
  // The maximum compressed size plus 16 spare bytes gives the encoder enough room. The size is
  // passed in as the buffer's capacity and comes back as the number of bytes written, which the
  // buffer is then cut to.
  kivo::Bytes out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  std::size_t size = out.size();
  // 22 is the window size passed to the encoder, and quality defaults to the highest level, 11.
  EXPECT_TRUE(BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data()));
  out.resize(size);
  return out;
}

TEST(bundle_test, every_exported_file_is_found_with_its_exact_bytes) {
  const auto paths = fixture::paths();
  ASSERT_EQ(fileMap().entryCount, paths.size());
  // There is one displacement slot for every five entries, rounded up. For example, 12 paths give
  // (12 + 4) / 5 = 3.
  EXPECT_EQ(fileMap().displacementCount, (paths.size() + 4) / 5);
  for (const std::string& path : paths) {
    const auto bytes = kivo::readBundleFile(fileMap(), path);
    ASSERT_TRUE(bytes.has_value()) << path;
    EXPECT_EQ(asText(*bytes), fixture::file(path)) << path;
  }
}

TEST(bundle_test, near_misses_are_rejected) {
  // Lookup is an exact, case-sensitive match on the full path. No slashes are added or removed,
  // query strings and backslashes are not treated specially, and prefixes or shortened names of
  // real paths do not match.
  for (const char* miss : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/index.html/", "//index.html",
                           "/s", "/notes/index.txt?x", "/notes\\index.txt", "/water sound notes", "/icon.pn"}) {
    EXPECT_EQ(kivo::bundleIndex(fileMap(), miss), nullptr) << miss;
  }
}

TEST(bundle_test, script_hashes_are_sorted_and_53_characters) {
  const kivo::AssetBundle& b = kivo::embeddedAssetBundle();
  const auto paths = fixture::paths();
  const auto scripts = std::count_if(paths.begin(), paths.end(), [](const std::string& p) {
    // The size check keeps a path that is only ".js" from being counted.
    return p.size() > 3 && p.compare(p.size() - 3, 3, ".js") == 0;
  });
  ASSERT_EQ(b.scriptHashCount, static_cast<std::uint64_t>(scripts));
  std::vector<std::string> texts;
  for (std::uint64_t i = 0; i < b.scriptHashCount; ++i) {
    EXPECT_EQ(b.scriptHashes[i].hashKind, kivo::HashKind::Script);
    // 53 characters is the quote and "sha256-" (8), then 44 base64 characters for a 32-byte
    // digest, then the closing quote (1).
    EXPECT_EQ(b.scriptHashes[i].textLength, 53u);
    texts.emplace_back(b.scriptHashes[i].view());
  }
  EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));
  // hash-vector.js holds "abc".
  EXPECT_NE(std::find(texts.begin(), texts.end(), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='"), texts.end());
  // The page hash table is empty, but it shares its hash key with the file map.
  EXPECT_EQ(b.pageHashes.entryCount, 0u);
  EXPECT_EQ(b.pageHashes.hashKey, b.fileMap.hashKey);
}

TEST(bundle_test, streams_larger_than_the_buffers_decode_whole) {
  std::string plain;
  // Builds text large enough to need many passes through the decoder's buffers. The product is
  // unsigned, so it wraps around instead of overflowing.
  for (int i = 0; i < 50000; ++i) plain += std::to_string(i * 2654435761u) + ",";
  const kivo::Bytes stored = compress(plain);
  const auto decoded = kivo::decodeBrotliStream(stored.data(), stored.size());
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(asText(*decoded), plain);
  const kivo::Bytes empty = compress("");
  // An empty input still gives a value, an empty one, not an absent result.
  ASSERT_TRUE(kivo::decodeBrotliStream(empty.data(), empty.size()).has_value());
}

TEST(bundle_test, broken_streams_read_as_absent) {
  std::string plain(20000, 'k');
  // Every seventh character is changed, so the stream is not a single repeated run.
  for (std::size_t i = 0; i < plain.size(); i += 7) plain[i] = static_cast<char>('a' + i % 26);
  const kivo::Bytes good = compress(plain);

  kivo::Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  kivo::Bytes corrupted = good;
  corrupted[0] ^= 0xFF;
  corrupted[good.size() / 2] ^= 0x5A;
  kivo::Bytes trailing = good;
  // One extra byte after a valid stream is rejected, so the decoder requires the stream to end
  // exactly at the end of the input.
  trailing.push_back(0);
  const kivo::Bytes garbage = {'n', 'o', 't', ' ', 'b', 'r'};

  for (const kivo::Bytes* broken : std::vector<const kivo::Bytes*>{&truncated, &corrupted, &trailing, &garbage}) {
    EXPECT_FALSE(kivo::decodeBrotliStream(broken->data(), broken->size()).has_value());
  }
  EXPECT_FALSE(kivo::decodeBrotliStream(nullptr, 0).has_value());
}

TEST(bundle_test, a_corrupted_entry_is_absent_through_the_reader) {
  // Copies the entry table so that one entry can point at damaged bytes while the compiled table
  // stays unchanged.
  std::vector<kivo::BundleEntry> entries(fileMap().entries, fileMap().entries + fileMap().entryCount);
  kivo::Bytes broken;
  for (auto& e : entries) {
    if (e.pathView() == "/index.html") {
      // Keeps only the first half of the compressed bytes. The copied entry then points into
      // broken, so broken has to outlive the reader built below.
      broken.assign(e.data, e.data + e.dataLength / 2);
      e.data = broken.data();
      e.dataLength = broken.size();
    }
  }
  // Confirms the loop found /index.html, so the checks that follow really test a damaged entry.
  ASSERT_FALSE(broken.empty());
  kivo::AssetBundle copy = kivo::embeddedAssetBundle();
  // Only the entry pointer changes. The hash key and displacements still lead lookup to the
  // damaged entry, so any failure comes from decoding.
  copy.fileMap.entries = entries.data();
  const kivo::EmbeddedAssets assets(copy);
  EXPECT_FALSE(assets.get("/index.html").has_value());
  EXPECT_TRUE(assets.get("/404.html").has_value());
}

TEST(bundle_test, the_reader_iterates_every_stored_file) {
  const kivo::EmbeddedAssets assets(kivo::embeddedAssetBundle());
  std::vector<std::string> seen;
  // The second argument is the bytes as stored, not the decoded content.
  assets.iterate([&](std::string_view path, std::string_view stored) {
    seen.emplace_back(path);
    EXPECT_FALSE(stored.empty());
  });
  auto expected = fixture::paths();
  std::sort(seen.begin(), seen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
  // /index.html is given every script hash in the bundle.
  EXPECT_EQ(assets.scriptHashesFor("/index.html").size(), kivo::embeddedAssetBundle().scriptHashCount);
}

}  // namespace
