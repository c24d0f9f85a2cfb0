/*
 * Parses and prints semantic version strings of the form major.minor.patch, with optional
 * pre-release and build parts. parseVersion first splits off the build metadata at the first '+',
 * then the pre-release at the first '-' in what is left. It checks each dot-separated identifier
 * list and reads the three numbers last.
 */
#include "kivo/semver.hpp"

#include <charconv>

namespace kivo {
namespace {

bool parseNumber(std::string_view part, std::uint64_t& out) {
  // Leading zeros are refused ("01"), and from_chars reports values out of range, so numbers above
  // 2^64−1 fail too.
  if (part.empty() || (part.size() > 1 && part.front() == '0')) return false;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
  return ec == std::errc() && end == part.data() + part.size();
}

bool validIdentifiers(std::string_view text, bool numericNoLeadingZero) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('.', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view id = text.substr(start, end - start);
    if (id.empty()) return false;
    bool numeric = true;
    for (char c : id) {
      const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!alnum) return false;
      numeric = numeric && c >= '0' && c <= '9';
    }
    // Only pre-release identifiers reject leading zeros, and only when the identifier is all
    // digits; "0a" is accepted.
    if (numericNoLeadingZero && numeric && id.size() > 1 && id.front() == '0') return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string Version::text() const {
  std::string t = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) t += "-" + pre;
  if (!build.empty()) t += "+" + build;
  return t;
}

Result<Version> parseVersion(std::string_view text) {
  auto fail = [&](std::string_view why) {
    return HostError{ErrorKind::InvalidInput, 0,
                     "invalid version \"" + std::string(text) + "\": " + std::string(why)};
  };
  Version v;
  std::string_view core = text;
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!validIdentifiers(v.build, false)) return fail("bad build metadata");
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    if (!validIdentifiers(v.pre, true)) return fail("bad pre-release");
    core = core.substr(0, dash);
  }
  std::uint64_t* parts[3] = {&v.major, &v.minor, &v.patch};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = i < 2 ? core.find('.', start) : core.size();
    if (end == std::string_view::npos) return fail("expected major.minor.patch");
    if (!parseNumber(core.substr(start, end - start), *parts[i])) return fail("expected a number without leading zeros");
    start = end + 1;
  }
  return v;
}

}  // namespace kivo
