#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace bundlegen {

struct ExportFile {
  std::string path;  // "/" + path relative to the export, "/" separators
  std::string bytes;
};

// Throws with a clear message when the export is missing or has no root page.
void requireExport(const std::filesystem::path& exportDir);

// Every regular file of the export, sorted by path. Throws when the export is missing or has no root page.
std::vector<ExportFile> readExport(const std::filesystem::path& exportDir);

// A source file newer than the export's root page, or an empty path when the export is current.
std::filesystem::path newerSource(const std::filesystem::path& exportDir, const std::filesystem::path& sourcesDir);

}  // namespace bundlegen
