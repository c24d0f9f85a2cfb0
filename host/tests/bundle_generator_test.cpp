/*
 * Runs the bundle generator as a separate program and checks its exit status, console text and
 * generated source against small export trees built in a temporary folder. runGenerator launches
 * the program named by the BUNDLEGEN environment variable through the shell, sending stdout and
 * stderr to one log file that it reads back and deletes. The Workspace fixture gives each test an
 * empty root holding web/app, and its write helper creates parent folders on demand. The first
 * test calls the generator's sha256 and base64 functions directly instead of running the program.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "sha256.hpp"

namespace fs = std::filesystem;

namespace {

// The generator's exit code and everything it printed to either stream, in the order it was
// written.
struct Outcome {
  int status;
  std::string output;
};

// Only the exit code is kept, and that is taken from the raw wait status. Output is captured
// through a file rather than a pipe, so a caller gets the text only after the program has
// finished.
Outcome runGenerator(const std::string& args) {
  // The process id in the log name keeps separate test processes from sharing a log. Calls made
  // within one process run one after another, so they can all reuse the same name.
  const fs::path log = fs::temp_directory_path() / ("bundlegen-" + std::to_string(::getpid()) + ".log");
  // Both streams go to one file, so searches below find a message whichever stream carried it.
  const std::string command = std::string(std::getenv("BUNDLEGEN")) + " " + args + " >" + log.string() + " 2>&1";
  const int raw = std::system(command.c_str());
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(log);
  return {WEXITSTATUS(raw), text};
}

// Gives each test a fresh tree under a temporary folder and removes the tree after the test.
class Workspace : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("bundlegen-ws-" + std::to_string(::getpid()));
    // Clears anything left under this name by an earlier run with the same pid, so every test
    // starts from an empty tree.
    fs::remove_all(root);
    // The tests pass web as the sources folder, so it has to exist even when a test never writes a
    // source into it.
    fs::create_directories(root / "web" / "app");
  }
  void TearDown() override { fs::remove_all(root); }
  void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  fs::path root;
};

// Checks the hash and encoding helpers against fixed answers, including the empty input. The three
// short inputs cover padding: one leftover byte gives two '=', two bytes give one '=', and three
// bytes give none.
TEST(bundle_generator_test, sha256_and_base64_match_known_answers) {
  struct Row {
    std::string in, base64;
  };
  // Digests from FIPS 180-2, written in standard base64.
  for (const Row& r : {Row{"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
                       Row{"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
                       Row{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                           "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="}}) {
    const auto d = bundlegen::sha256(r.in);
    // The digest is a byte array, so it is viewed as characters before it is encoded.
    EXPECT_EQ(bundlegen::base64({reinterpret_cast<const char*>(d.data()), d.size()}), r.base64) << r.in;
  }
  EXPECT_EQ(bundlegen::base64("f"), "Zg==");
  EXPECT_EQ(bundlegen::base64("fo"), "Zm8=");
  EXPECT_EQ(bundlegen::base64("foo"), "Zm9v");
}

// The export folder is never created, and the message must point the user to the command that
// produces it.
TEST_F(Workspace, a_missing_export_fails_with_a_clear_message) {
  const Outcome o = runGenerator("--export " + (root / "web" / "out").string() + " --output " +
                                 (root / "gen.cpp").string());
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.output.find("front-end export not found"), std::string::npos) << o.output;
  EXPECT_NE(o.output.find("make web-export"), std::string::npos) << o.output;
  // A failed run must not leave a generated source behind.
  EXPECT_FALSE(fs::exists(root / "gen.cpp"));
}

// An export that holds only 404.html is refused because it has no root page.
TEST_F(Workspace, an_export_without_a_root_page_fails) {
  write(root / "web" / "out" / "404.html", "<!DOCTYPE html>");
  const Outcome o = runGenerator("--export " + (root / "web" / "out").string() + " --output " +
                                 (root / "gen.cpp").string());
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.output.find("has no index.html"), std::string::npos) << o.output;
}

// Staleness compares modification times, so each time is set explicitly instead of relying on when
// the file was written.
TEST_F(Workspace, an_export_older_than_its_sources_is_stale) {
  write(root / "web" / "out" / "index.html", "<!DOCTYPE html>");
  const auto exported = fs::last_write_time(root / "web" / "out" / "index.html");
  write(root / "web" / "app" / "page.tsx", "export default 1");
  // Makes the source five seconds newer than the exported index.html, so the export counts as
  // stale.
  fs::last_write_time(root / "web" / "app" / "page.tsx", exported + std::chrono::seconds(5));
  const std::string args = "--export " + (root / "web" / "out").string() + " --sources " + (root / "web").string();

  // With --check-only the generator only checks the export. It must fail and name both the problem
  // and the source file that is newer.
  const Outcome stale = runGenerator(args + " --check-only");
  EXPECT_NE(stale.status, 0);
  EXPECT_NE(stale.output.find("is older than"), std::string::npos) << stale.output;
  EXPECT_NE(stale.output.find("page.tsx"), std::string::npos) << stale.output;

  // With --allow-stale the same stale export passes, but the run still prints a warning.
  const Outcome allowed = runGenerator(args + " --check-only --allow-stale");
  EXPECT_EQ(allowed.status, 0) << allowed.output;
  EXPECT_NE(allowed.output.find("warning"), std::string::npos) << allowed.output;

  // Test files, dependencies and what builds and tests write beside the sources never make the
  // export stale.
  fs::last_write_time(root / "web" / "app" / "page.tsx", exported - std::chrono::seconds(5));
  // Each of these paths is made newer than the export, and the run must still pass. That shows the
  // generator skips dependency folders, test files, test results and build files when it looks for
  // newer sources.
  for (const auto* later : {"node_modules/x/index.js", "app/page.test.tsx", "test-results/screens/a.png",
                            "tsconfig.tsbuildinfo", "next-env.d.ts"}) {
    write(root / "web" / later, "1");
    fs::last_write_time(root / "web" / later, exported + std::chrono::seconds(5));
  }
  const Outcome fresh = runGenerator(args + " --check-only");
  EXPECT_EQ(fresh.status, 0) << fresh.output;
}

// A folder name with a space checks that file paths are written into the generated source exactly
// as they are.
TEST_F(Workspace, generates_a_source_naming_every_file) {
  write(root / "web" / "out" / "index.html", "<!DOCTYPE html><p>root</p>");
  write(root / "web" / "out" / "a b" / "c.js", "console.log(1)");
  const Outcome o = runGenerator("--export " + (root / "web" / "out").string() + " --output " +
                                 (root / "gen.cpp").string());
  ASSERT_EQ(o.status, 0) << o.output;
  // The export holds two files, index.html and a b/c.js, and only c.js is a script.
  EXPECT_NE(o.output.find("2 files, 1 pairs, 1 scripts"), std::string::npos) << o.output;
  std::ifstream in(root / "gen.cpp");
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(source.find("\"/a b/c.js\""), std::string::npos);
  // Script hashes are written in their quoted sha256- form.
  EXPECT_NE(source.find("'sha256-"), std::string::npos);
}

}  // namespace
