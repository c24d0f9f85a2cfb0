/*
 * Maps folder names to POSIX paths following the XDG variables. Each variable counts only when it
 * holds an absolute path; otherwise the folder falls back to a fixed path under HOME. Unknown
 * names, and cases where neither the variable nor HOME is usable, give no value.
 */
#include "kivo/platform.hpp"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace kivo::platform {
namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  // Empty and relative values count as unset; for example XDG_CONFIG_HOME="cfg" falls back to
  // $HOME/.config.
  if (v == nullptr || *v == '\0' || v[0] != '/') return std::nullopt;  // relative values are ignored
  return std::string(v);
}

std::optional<std::string> home() { return env("HOME"); }

// Example: with HOME=/home/a and XDG_CACHE_HOME unset, "cache" gives /home/a/.cache.
std::optional<std::string> underHome(const char* variable, const char* fallback) {
  if (auto v = env(variable)) return v;
  if (auto h = home()) return *h + "/" + fallback;
  return std::nullopt;
}

}  // namespace

// Base folders follow the XDG base-directory rules.
std::optional<std::string> knownFolder(std::string_view name) {
  if (name == "home") return home();
  if (name == "data" || name == "localData") return underHome("XDG_DATA_HOME", ".local/share");
  if (name == "config") return underHome("XDG_CONFIG_HOME", ".config");
  if (name == "cache") return underHome("XDG_CACHE_HOME", ".cache");
  // Unlike the others, runtime has no fallback under HOME.
  if (name == "runtime") return env("XDG_RUNTIME_DIR");
  // std::filesystem decides this path and throws, rather than returning nothing, when it cannot
  // find one.
  if (name == "temp") return std::filesystem::temp_directory_path().string();
  if (name == "font") {
    const auto data = underHome("XDG_DATA_HOME", ".local/share");
    return data ? std::optional<std::string>(*data + "/fonts") : std::nullopt;
  }
  if (name == "executable") return underHome("XDG_BIN_HOME", ".local/bin");
  if (name == "resource") {
    char buf[PATH_MAX];
    // readlink does not add a terminator, so only the n bytes it reports are used. The result is
    // the folder holding the executable.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::nullopt;
    return std::filesystem::path(std::string(buf, static_cast<std::size_t>(n))).parent_path().string();
  }
  struct UserDir {
    std::string_view name;
    const char* variable;
    const char* fallback;
  };
  // User folders come from the environment only, falling back to these names under HOME.
  static constexpr UserDir kUserDirs[] = {
      {"desktop", "XDG_DESKTOP_DIR", "Desktop"},    {"document", "XDG_DOCUMENTS_DIR", "Documents"},
      {"download", "XDG_DOWNLOAD_DIR", "Downloads"}, {"audio", "XDG_MUSIC_DIR", "Music"},
      {"picture", "XDG_PICTURES_DIR", "Pictures"},   {"public", "XDG_PUBLICSHARE_DIR", "Public"},
      {"video", "XDG_VIDEOS_DIR", "Videos"},         {"template", "XDG_TEMPLATES_DIR", "Templates"},
  };
  for (const UserDir& d : kUserDirs) {
    if (d.name == name) return underHome(d.variable, d.fallback);
  }
  return std::nullopt;
}

}  // namespace kivo::platform
