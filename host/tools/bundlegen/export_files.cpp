/*
 * Reads a built front-end export into memory and judges whether it is older than its sources.
 * readExport first calls requireExport. It then walks the export tree and turns each regular file
 * into a '/'-rooted, forward-slash path plus its raw bytes. The files are sorted by path so their
 * order does not depend on directory iteration. newerSource takes the write time of index.html as
 * the export's build time. It then scans the source tree, pruning ignored entries, for a regular
 * file written later.
 */
#include "export_files.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace fs = std::filesystem;

namespace bundlegen {
namespace {

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Folders and files beside the sources that never end up in the export, and what builds and
// tests write there (web/tools/export.mjs skips the same when deciding to rebuild).
bool ignoredSource(const fs::path& p, const fs::path& exportDir) {
  static constexpr std::array<std::string_view, 8> kSkipDirs = {"node_modules", "tests", "test",  "e2e",
                                                                "__tests__",    "cache", "tools", "test-results"};
  const std::string name = p.filename().string();
  // Hidden entries such as .git are ignored, and an empty filename also counts as ignored.
  if (name.empty() || name.front() == '.') return true;
  std::error_code ec;
  // The export may sit inside the sources; without this its own files, written with or after
  // index.html, could look newer than it. An error from equivalent counts as not equivalent.
  if (fs::equivalent(p, exportDir, ec)) return true;
  if (std::find(kSkipDirs.begin(), kSkipDirs.end(), name) != kSkipDirs.end()) return true;
  // rfind(prefix, 0) == 0 is a starts-with test, so any name beginning "out-" matches.
  return name.find(".test.") != std::string::npos || name.find(".spec.") != std::string::npos ||
         name.ends_with(".tsbuildinfo") || name == "next-env.d.ts" || name == "out" || name.rfind("out-", 0) == 0;
}

}  // namespace

void requireExport(const fs::path& exportDir) {
  if (!fs::is_directory(exportDir))
    throw std::runtime_error("front-end export not found at " + exportDir.string() + ": run `make web-export` first");
  if (!fs::is_regular_file(exportDir / "index.html"))
    throw std::runtime_error("front-end export at " + exportDir.string() +
                             " has no index.html: run `make web-export` first");
}

std::vector<ExportFile> readExport(const fs::path& exportDir) {
  requireExport(exportDir);

  std::vector<ExportFile> files;
  for (const auto& item : fs::recursive_directory_iterator(exportDir)) {
    if (!item.is_regular_file()) continue;
    std::string path(1, '/');
    // For example, export/_next/app.js becomes "/_next/app.js" on every platform.
    path += fs::relative(item.path(), exportDir).generic_string();
    files.push_back({std::move(path), readFile(item.path())});
  }
  std::sort(files.begin(), files.end(), [](const ExportFile& a, const ExportFile& b) { return a.path < b.path; });
  return files;
}

fs::path newerSource(const fs::path& exportDir, const fs::path& sourcesDir) {
  const auto exported = fs::last_write_time(exportDir / "index.html");
  for (auto it = fs::recursive_directory_iterator(sourcesDir); it != fs::recursive_directory_iterator(); ++it) {
    if (ignoredSource(it->path(), exportDir)) {
      // Stops the iterator from descending, so a whole ignored folder such as node_modules is
      // skipped at once.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    // Returns the first newer file met in iteration order, not the newest one.
    if (it->is_regular_file() && it->last_write_time() > exported) return it->path();
  }
  return {};
}

}  // namespace bundlegen
