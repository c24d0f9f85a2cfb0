/*
 * Registers the "path" command group: string-level path operations built on std::filesystem, plus
 * resolve_directory, which maps a folder name to a real directory. Arguments are read with
 * stringArg or joined, which fail with badArgument on missing or wrongly typed fields. Names in
 * kAppFolders become a platform base folder, then the application identifier, then an optional
 * subfolder. Any other name goes straight to platform::knownFolder.
 */
#include <filesystem>

#include "kivo/groups.hpp"
#include "kivo/platform.hpp"

namespace fs = std::filesystem;

namespace kivo {
namespace {

Result<std::string> stringArg(const Json& args, std::string_view field) {
  Result<Json> v = requireField(args, field);
  if (!v) return v.error();
  if (!v.value().is_string()) return badArgument(field, "a string");
  return v.value().get<std::string>();
}

Result<fs::path> joined(const Json& args) {
  Result<Json> v = requireField(args, "paths");
  if (!v) return v.error();
  if (!v.value().is_array()) return badArgument("paths", "an array of strings");
  fs::path out;
  for (const Json& part : v.value()) {
    if (!part.is_string()) return badArgument("paths", "an array of strings");
    // An absolute part replaces everything before it, so on POSIX ["a","/b","c"] joins to "/b/c".
    out /= part.get<std::string>();
  }
  return out;
}

// Folders named after the application identifier, below a base folder.
struct AppFolder {
  // name is the folder name a page asks for, base is the known folder it sits under, and extra is
  // an optional subfolder.
  std::string_view name, base, extra;
};
// For example, "appLog" resolves to the localData folder, then the identifier, then "logs".
constexpr AppFolder kAppFolders[] = {{"appConfig", "config", ""},
                                     {"appData", "data", ""},
                                     {"appLocalData", "localData", ""},
                                     {"appCache", "cache", ""},
                                     {"appLog", "localData", "logs"}};

class PathGroup final : public CommandGroup {
 public:
  explicit PathGroup(GroupEnv& env) : CommandGroup("path"), env_(env) {
    on("basename", [](const Json& a, const Caller&) -> Result<Json> {
      Result<std::string> p = stringArg(a, "path");
      if (!p) return p.error();
      std::string name = fs::path(p.value()).filename().string();
      const std::string ext = a.value("ext", std::string());
      // The suffix is removed only when the name is longer than it. "a.txt" with ".txt" gives "a",
      // but ".txt" stays unchanged.
      if (!ext.empty() && name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        name.resize(name.size() - ext.size());
      return Json(name);
    });
    on("dirname", [](const Json& a, const Caller&) -> Result<Json> {
      Result<std::string> p = stringArg(a, "path");
      if (!p) return p.error();
      const fs::path parent = fs::path(p.value()).parent_path();
      // A bare file name such as "file.txt" has an empty parent, so it is an error rather than
      // ".".
      if (parent.empty()) return HostError{ErrorKind::InvalidInput, 0, "path has no parent: " + p.value()};
      return Json(parent.string());
    });
    on("extname", [](const Json& a, const Caller&) -> Result<Json> {
      Result<std::string> p = stringArg(a, "path");
      if (!p) return p.error();
      const std::string ext = fs::path(p.value()).extension().string();
      if (ext.empty()) return HostError{ErrorKind::InvalidInput, 0, "path has no extension: " + p.value()};
      // extension() includes the dot, which substr drops: "a.tar.gz" gives "gz". A name such as
      // ".bashrc" has no extension and is an error.
      return Json(ext.substr(1));
    });
    on("is_absolute", [](const Json& a, const Caller&) -> Result<Json> {
      Result<std::string> p = stringArg(a, "path");
      if (!p) return p.error();
      return Json(fs::path(p.value()).is_absolute());
    });
    on("join", [](const Json& a, const Caller&) -> Result<Json> {
      Result<fs::path> p = joined(a);
      if (!p) return p.error();
      return Json(p.value().string());
    });
    on("normalize", [](const Json& a, const Caller&) -> Result<Json> {
      Result<std::string> p = stringArg(a, "path");
      if (!p) return p.error();
      // The change is purely lexical and does not touch the disk: "a/./b/../c" becomes "a/c".
      return Json(fs::path(p.value()).lexically_normal().string());
    });
    on("resolve", [](const Json& a, const Caller&) -> Result<Json> {
      Result<fs::path> p = joined(a);
      if (!p) return p.error();
      // A relative join is made absolute against the current working directory and then
      // normalized.
      return Json(fs::absolute(p.value()).lexically_normal().string());
    });
    on("resolve_directory", [this](const Json& a, const Caller&) -> Result<Json> {
      Result<std::string> dir = stringArg(a, "directory");
      if (!dir) return dir.error();
      Result<fs::path> base = folder(dir.value());
      if (!base) return base.error();
      fs::path out = base.value();
      // An optional relative "path" is appended. A non-string value is ignored and the folder
      // itself is returned.
      if (a.contains("path") && a["path"].is_string()) out /= a["path"].get<std::string>();
      return Json(out.string());
    });
  }

 private:
  Result<fs::path> folder(const std::string& name) const {
    for (const AppFolder& f : kAppFolders) {
      // The table is searched first, so a name such as "appData" never reaches knownFolder
      // directly.
      if (f.name != name) continue;
      const auto base = platform::knownFolder(f.base);
      if (!base) return HostError{ErrorKind::NotFound, 0, "unknown path: " + name};
      // The folder lies under the base folder, named by the configured identifier, with extra
      // appended.
      return fs::path(*base) / env_.context.config.appIdentifier / f.extra;
    }
    const auto base = platform::knownFolder(name);
    // A name that neither the table nor the platform knows gives NotFound.
    if (!base) return HostError{ErrorKind::NotFound, 0, "unknown path: " + name};
    return fs::path(*base);
  }

  GroupEnv& env_;
};

}  // namespace

std::unique_ptr<CommandGroup> makePathGroup(GroupEnv& env) { return std::make_unique<PathGroup>(env); }

}  // namespace kivo
