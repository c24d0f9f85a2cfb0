/*
 * Guesses a response's MIME type. guessContentType trusts a ".svg" suffix first. Next it sniffs
 * the leading bytes: fixed magic numbers, BMP, RIFF and ftyp containers, MPEG audio, and finally
 * HTML or XML markup. When nothing is recognised it falls back to the path suffix, where an
 * unknown suffix gives text/html.
 */
#include "kivo/content_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "kivo/text.hpp"

namespace kivo {
namespace {

bool hasPrefix(std::string_view bytes, std::string_view magic) { return startsWith(bytes, magic); }

bool hasPrefixNoCase(std::string_view bytes, std::string_view magic) {
  if (bytes.size() < magic.size()) return false;
  for (std::size_t i = 0; i < magic.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(bytes[i])) != std::tolower(static_cast<unsigned char>(magic[i])))
      return false;
  }
  return true;
}

// Out-of-range positions read as 0, so header checks need no separate size test.
unsigned char at(std::string_view bytes, std::size_t i) {
  return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
}

// Skips one UTF-8 byte order mark, then spaces, tabs, newlines, carriage returns and form feeds.
std::string_view skipLeadingSpace(std::string_view bytes) {
  if (startsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  while (!bytes.empty() && (bytes.front() == ' ' || bytes.front() == '\t' || bytes.front() == '\n' ||
                            bytes.front() == '\r' || bytes.front() == '\f'))
    bytes.remove_prefix(1);
  return bytes;
}

// HTML tags are compared without regard to case, but "<?xml" must match exactly.
std::optional<std::string_view> sniffMarkup(std::string_view bytes) {
  const std::string_view text = skipLeadingSpace(bytes);
  static constexpr std::array<std::string_view, 6> kHtml = {"<!doctype html", "<html", "<head", "<body",
                                                            "<script", "<!--"};
  for (auto tag : kHtml) {
    if (hasPrefixNoCase(text, tag)) return "text/html";
  }
  if (hasPrefix(text, "<?xml")) return "text/xml";
  return std::nullopt;
}

// Matches a frame sync: 0xFF, then a byte with its top three bits set. Layer bits 00 give
// audio/aac. For example FF F1 is aac, while FF FB has layer bits 01 and gives audio/mpeg.
std::optional<std::string_view> sniffMpegAudio(std::string_view bytes) {
  if (hasPrefix(bytes, "ID3")) return "audio/mpeg";
  const unsigned char b0 = at(bytes, 0), b1 = at(bytes, 1);
  if (bytes.size() >= 2 && b0 == 0xFF && (b1 & 0xE0) == 0xE0) {
    const int layer = (b1 >> 1) & 0x3;
    return layer == 0 ? "audio/aac" : "audio/mpeg";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> sniffContentType(std::string_view b) {
  struct Magic {
    std::string_view bytes;
    std::string_view type;
  };
  // Checked in order, and the first matching prefix wins. Entries holding NUL bytes are built with
  // explicit lengths so that the NULs are compared too.
  static constexpr std::array<Magic, 16> kMagic = {{
      {"\x89PNG\r\n\x1A\n", "image/png"},
      {"\xFF\xD8\xFF", "image/jpeg"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {std::string_view("\x00\x00\x01\x00", 4), "image/vnd.microsoft.icon"},
      {std::string_view("\x00\x00\x02\x00", 4), "image/x-icon"},
      {"wOFF", "application/font-woff"},
      {"wOF2", "application/font-woff"},
      {"OTTO", "application/font-sfnt"},
      {std::string_view("\x00\x01\x00\x00\x00", 5), "application/font-sfnt"},
      {"OggS", "audio/ogg"},
      {"fLaC", "audio/x-flac"},
      {"\x1A\x45\xDF\xA3", "video/webm"},
      {"%PDF-", "application/pdf"},
      {"PK\x03\x04", "application/zip"},
      {"\x1F\x8B\x08", "application/gzip"},
  }};
  for (const Magic& m : kMagic) {
    if (hasPrefix(b, m.bytes)) return m.type;
  }
  // "BM" alone is too common in text; require a known header size after the file header.
  if (hasPrefix(b, "BM") && b.size() >= 18) {
    // Byte 14 is the low byte of the DIB header size, and the next three bytes must be zero. So 40
    // 00 00 00 passes.
    const unsigned char dib = at(b, 14);
    if ((dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 108 || dib == 124) && at(b, 15) == 0 &&
        at(b, 16) == 0 && at(b, 17) == 0)
      return "image/bmp";
  }
  // The RIFF form type sits in bytes 8 to 11.
  if (hasPrefix(b, "RIFF") && b.size() >= 12) {
    const std::string_view form = b.substr(8, 4);
    if (form == "WEBP") return "image/webp";
    if (form == "WAVE") return "audio/x-wav";
    if (form == "AVI ") return "video/x-msvideo";
  }
  // The ftyp box name sits in bytes 4 to 7 and the brand in bytes 8 to 11. Any brand not listed
  // gives video/mp4.
  if (b.size() >= 12 && b.substr(4, 4) == "ftyp") {
    const std::string_view brand = b.substr(8, 4);
    if (brand == "avif") return "image/avif";
    if (brand == "M4A ") return "audio/mp4";
    return "video/mp4";
  }
  if (auto audio = sniffMpegAudio(b)) return audio;
  // Markup is tried last, so a binary magic number always wins over it.
  return sniffMarkup(b);
}

// Takes the text after the last dot and matches it case-sensitively. "a/b.min.js" gives
// text/javascript, while "a.JS" and "v1.2/readme" both fall through to text/html.
std::string_view contentTypeOfSuffix(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::string_view suffix = dot == std::string_view::npos ? path : path.substr(dot + 1);
  struct Row {
    std::string_view suffix;
    std::string_view type;
  };
  static constexpr std::array<Row, 17> kTable = {{
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
      {"", "text/html"},
  }};
  // The search stops before the last row, so a miss lands on that row. An empty suffix, as in
  // "file.", also ends there.
  const auto row = std::find_if(kTable.begin(), kTable.end() - 1, [&](const Row& r) { return r.suffix == suffix; });
  return row->type;
}

std::string_view guessContentType(std::string_view bytes, std::string_view requestedPath) {
  // SVG files often begin with "<?xml", which sniffing would report as text/xml.
  if (endsWith(requestedPath, ".svg")) return contentTypeOfSuffix(requestedPath);
  // A sniffed text/plain is not trusted; in that case the suffix decides.
  if (auto sniffed = sniffContentType(bytes); sniffed && *sniffed != "text/plain") return *sniffed;
  return contentTypeOfSuffix(requestedPath);
}

}  // namespace kivo
