/*
 * Checks content-type guessing: each kind of file in the fixture export, how signature sniffing
 * ranks against the file suffix, the suffix table used when sniffing finds nothing, and sniffing's
 * refusal of text that only starts like a signature.
 */
#include <gtest/gtest.h>

#include <string>

#include "fixture.hpp"
#include "kivo/content_type.hpp"

namespace {

TEST(content_type_test, every_file_kind_of_the_bundle_gets_its_type) {
  struct Row {
    const char* path;
    const char* type;
  };
  for (const Row& r : {Row{"/index.html", "text/html"}, Row{"/s/index.html", "text/html"},
                       Row{"/_next/static/chunks/probe.js", "text/javascript"},
                       Row{"/_next/static/css/app.css", "text/css"}, Row{"/notes/index.txt", "text/plain"},
                       Row{"/brand/mark.svg", "image/svg+xml"}, Row{"/icon.png", "image/png"},
                       Row{"/favicon.ico", "image/vnd.microsoft.icon"},
                       Row{"/fonts/hanken.woff2", "application/font-woff"}, Row{"/sounds/tap.mp3", "audio/mpeg"},
                       Row{"/manifest.json", "application/json"}, Row{"/water sound notes.txt", "text/plain"}}) {
    // Each type is guessed from the file's real bytes together with its path.
    EXPECT_EQ(kivo::guessContentType(fixture::file(r.path), r.path), r.type) << r.path;
  }
}

TEST(content_type_test, magic_numbers_win_over_the_suffix_except_for_svg) {
  const std::string page = "<!DOCTYPE html><html></html>";
  // When the bytes are recognised, that type wins over the suffix, so a page named missing.js is
  // served as HTML.
  EXPECT_EQ(kivo::guessContentType(page, "missing.js"), "text/html");
  // SVG is the one exception. Its content is markup, so the .svg suffix has to win over the HTML
  // that sniffing would report.
  EXPECT_EQ(kivo::guessContentType(page, "missing.svg"), "image/svg+xml");
  EXPECT_EQ(kivo::guessContentType("ID3\x04\x00 tagged", "x.bin"), "audio/mpeg");
  EXPECT_EQ(kivo::guessContentType("\x89PNG\r\n\x1A\n....", "picture.txt"), "image/png");
  // Whitespace before the doctype is skipped, and the doctype is matched without regard to case.
  EXPECT_EQ(kivo::guessContentType("  \n<!doctype HTML>", "s"), "text/html");
}

TEST(content_type_test, unrecognised_bytes_fall_back_to_the_suffix_table) {
  struct Row {
    const char* path;
    const char* type;
  };
  // Only the last suffix counts, so archive.tar.ico is an icon. Some suffixes, and a name with no
  // suffix at all, give text/html, while .bin gives application/octet-stream.
  for (const Row& r : {Row{"a.bin", "application/octet-stream"}, Row{"a.less", "text/css"}, Row{"a.sass", "text/css"},
                       Row{"a.styl", "text/css"}, Row{"a.csv", "text/csv"}, Row{"a.mjs", "text/javascript"},
                       Row{"a.jsonld", "application/ld+json"}, Row{"a.mp4", "video/mp4"},
                       Row{"a.rtf", "application/rtf"}, Row{"a.wasm", "text/html"}, Row{"noext", "text/html"},
                       Row{"archive.tar.ico", "image/vnd.microsoft.icon"}}) {
    EXPECT_EQ(kivo::guessContentType("just some words", r.path), r.type) << r.path;
  }
}

TEST(content_type_test, text_that_merely_starts_like_a_signature_is_not_sniffed) {
  // Plain text whose first bytes happen to match the start of a signature must give no type, and
  // so must empty input.
  EXPECT_EQ(kivo::sniffContentType("BMW drivers"), std::nullopt);
  EXPECT_EQ(kivo::sniffContentType("1:\"$Sreact.fragment\""), std::nullopt);
  EXPECT_EQ(kivo::sniffContentType(""), std::nullopt);
}

}  // namespace
