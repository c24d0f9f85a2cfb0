/*
 * Runs the built test programs as child processes through the shell with no display set, and
 * checks their exit codes and combined output. Each forced startup failure must exit with 101 and
 * print its message, and the headless build must exit 0 once its windows close. The stack probe
 * must report an 8 MiB context-thread stack under several stack limits.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Outcome {
  int status;
  std::string output;
};

// Runs a command through the shell with standard error captured; DISPLAY is removed.
Outcome run(const std::string& command) {
  // Unsetting both display variables makes the run independent of the tester's session, and 2>&1
  // brings standard error into the pipe. The command sits inside single quotes, so it must not
  // contain one.
  const std::string full = "env -u DISPLAY -u WAYLAND_DISPLAY sh -c '" + command + "' 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  std::string output;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
  const int raw = pclose(pipe);
  // A child that did not exit normally, such as one killed by a signal, reports -1, which no row
  // expects.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, output};
}

std::string bin(const char* name) { return std::string(KIVO_TEST_BIN_DIR) + "/" + name; }

TEST(startup_test, each_failure_ends_with_101_and_its_text_on_standard_error) {
  struct Row {
    const char* program;
    std::vector<const char*> texts;
  };
  const Row rows[] = {
      {"kivo-fail-thread", {"unable to create thread with 8MiB stack: ", "os error"}},
      {"kivo-fail-version", {"invalid version \"0.1\"", "the generated configuration failed during creation"}},
      {"kivo-fail-setup", {"Failed to setup app: forced by the test build"}},
      // The real shell without any display: the event loop cannot be created.
      {"kivo-probe", {"error while running the application: cannot open the display"}},
  };
  for (const Row& r : rows) {
    const Outcome o = run(bin(r.program));
    EXPECT_EQ(o.status, 101) << r.program << ": " << o.output;
    for (const char* text : r.texts) EXPECT_NE(o.output.find(text), std::string::npos) << r.program << ": " << o.output;
  }
}

TEST(startup_test, closing_every_window_exits_0) {
  const Outcome o = run(bin("kivo-headless"));
  EXPECT_EQ(o.status, 0) << o.output;
}

TEST(startup_test, the_context_thread_stack_is_8_mib_whatever_the_stack_limit) {
  bool limitChangedDefault = false;
  // The empty prefix keeps the inherited limit. ulimit -s counts KiB, so 1024 is 1 MiB and 65536
  // is 64 MiB.
  for (const char* limit : {"", "ulimit -s 1024; ", "ulimit -s 16384; ", "ulimit -s 65536; "}) {
    const Outcome o = run(std::string(limit) + "exec " + bin("stack_probe"));
    ASSERT_EQ(o.status, 0) << o.output;
    std::size_t measured = 0, defaultSize = 0;
    ASSERT_EQ(std::sscanf(o.output.c_str(), "%zu %zu", &measured, &defaultSize), 2) << o.output;
    EXPECT_EQ(measured, 8u * 1024 * 1024) << "with " << limit;
    // At least one limit must move the default thread's stack away from 8 MiB; otherwise the test
    // would not show that the context thread ignores the limit.
    limitChangedDefault = limitChangedDefault || defaultSize != 8u * 1024 * 1024;
  }
  EXPECT_TRUE(limitChangedDefault) << "the limits above should change a default thread's stack";
}

}  // namespace
