// Build-time tool: embeds an exported front end as Brotli streams in a perfect-hash table.
//   kivo-bundlegen --export DIR --output FILE.cpp [--sources DIR [--allow-stale]]
//   kivo-bundlegen --export DIR --sources DIR --check-only
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "compress.hpp"
#include "emit.hpp"
#include "export_files.hpp"
#include "perfect_hash.hpp"
#include "sha256.hpp"

namespace fs = std::filesystem;
using namespace bundlegen;

namespace {

// An empty `sources` turns the freshness check off, because checkFresh returns at once.
struct Options {
  fs::path exportDir;
  fs::path output;
  fs::path sources;
  bool allowStale = false;
  bool checkOnly = false;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Consumes the next argument and advances i so the outer loop skips it. A flag given last
    // throws instead of reading past argv.
    auto value = [&]() -> fs::path {
      if (i + 1 >= argc) throw std::runtime_error(std::string(arg) + " needs a value");
      return argv[++i];
    };
    if (arg == "--export") o.exportDir = value();
    else if (arg == "--output") o.output = value();
    else if (arg == "--sources") o.sources = value();
    else if (arg == "--allow-stale") o.allowStale = true;
    else if (arg == "--check-only") o.checkOnly = true;
    else throw std::runtime_error("unknown argument " + std::string(arg));
  }
  // --output may be left out only with --check-only, while --export is always required.
  if (o.exportDir.empty() || (o.output.empty() && !o.checkOnly)) throw std::runtime_error("--export and --output are required");
  return o;
}

void checkFresh(const Options& o) {
  // A missing or non-directory --sources skips the check silently instead of failing.
  if (o.sources.empty() || !fs::is_directory(o.sources)) return;
  const fs::path newer = newerSource(o.exportDir, o.sources);
  if (newer.empty()) return;
  const std::string message = "front-end export " + o.exportDir.string() + " is older than " + newer.string() +
                              ": run `make web-export` to rebuild it";
  // With --allow-stale a stale export only prints a warning to stderr and the run goes on.
  if (!o.allowStale) throw std::runtime_error(message);
  std::cerr << "kivo-bundlegen: warning: " << message << "\n";
}

// Writes only when the text changed, so an unchanged export does not recompile the tables.
void writeIfChanged(const fs::path& file, const std::string& text) {
  // A file that does not exist yet fails to open and falls through to the write.
  std::ifstream old(file, std::ios::binary);
  if (old) {
    std::ostringstream current;
    current << old.rdbuf();
    if (current.str() == text) return;
  }
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  // Checked after the write, so a failed open and a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = parse(argc, argv);
    if (o.checkOnly) {
      // Check-only validates presence and freshness and reads or writes nothing else.
      requireExport(o.exportDir);
      checkFresh(o);
      return 0;
    }
    // Reading the export first means a missing export gives the "run make web-export" message.
    // Otherwise newerSource would fail inside last_write_time on index.html.
    const std::vector<ExportFile> files = readExport(o.exportDir);
    checkFresh(o);

    std::vector<std::string> paths;
    std::vector<const std::string*> plain;
    std::vector<std::string> scriptHashes;
    for (const auto& f : files) {
      paths.push_back(f.path);
      plain.push_back(&f.bytes);
      // The size test guards compare against paths shorter than the ".js" suffix.
      if (f.path.size() > 3 && f.path.compare(f.path.size() - 3, 3, ".js") == 0)
        scriptHashes.push_back(scriptHashText(f.bytes));
    }
    // Sorting by hash text makes the order depend only on script contents. Identical scripts keep
    // duplicate entries.
    std::sort(scriptHashes.begin(), scriptHashes.end());

    // `plain` points into `files`, which outlives this call. compressed[i] pairs with files[i].
    const std::vector<std::string> compressed = compressAll(plain);
    const PerfectHash table = buildPerfectHash(paths);
    std::vector<StoredFile> slots(files.size());
    // Each key has its own slot, so every slot is written exactly once and `slots` ends up in slot
    // order, as emitBundleSource expects.
    for (std::size_t i = 0; i < files.size(); ++i) slots[table.slotOfKey[i]] = {paths[i], compressed[i]};

    std::ostringstream source;
    emitBundleSource(source, slots, table, scriptHashes);
    writeIfChanged(o.output, source.str());

    std::size_t stored = 0, original = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      stored += compressed[i].size();
      original += files[i].bytes.size();
    }
    // displacements.size() is the bucket count, for example 12 files give 3 pairs.
    std::cout << "kivo-bundlegen: " << files.size() << " files, " << table.displacements.size() << " pairs, "
              << scriptHashes.size() << " scripts, " << stored << " bytes stored of " << original << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kivo-bundlegen: error: " << e.what() << "\n";
    return 1;
  }
}
