/*
 * Tests the notification permission logic: reading the kept answer word, deciding a page's request
 * from the stored answer and its origin, and the store that keeps the answer in a file in a data
 * folder. Each store test gets its own folder, named after the test, which is removed before and
 * after the test. The write and read helpers bypass the store, so a test can plant damaged
 * contents and see exactly what the store wrote.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kivo/notify_permission.hpp"
#include "kivo/origin.hpp"

namespace {

using kivo::NotifyAnswer;
using kivo::NotifyDecision;
namespace fs = std::filesystem;

// The application origin as a string, used to build page addresses.
const std::string app(kivo::appOrigin);

TEST(notify_permission_test, reads_the_kept_word_and_anything_else_as_ask) {
  struct Row {
    std::string text;
    NotifyAnswer answer;
  };
  // Only the exact lowercase words are accepted, with whitespace and line endings before or after
  // trimmed. Wrong case, partial words, two words, an embedded NUL, a byte-order mark and JSON all
  // read as Ask.
  for (const Row& r : {Row{"granted\n", NotifyAnswer::Granted}, Row{"denied\n", NotifyAnswer::Denied},
                       Row{"granted", NotifyAnswer::Granted}, Row{"  denied\r\n", NotifyAnswer::Denied},
                       Row{"", NotifyAnswer::Ask}, Row{"\n", NotifyAnswer::Ask}, Row{"Granted", NotifyAnswer::Ask},
                       Row{"grant", NotifyAnswer::Ask}, Row{"granted denied", NotifyAnswer::Ask},
                       Row{"default", NotifyAnswer::Ask}, Row{"prompt", NotifyAnswer::Ask},
                       Row{std::string("granted\0", 8), NotifyAnswer::Ask}, Row{"{\"granted\":true}", NotifyAnswer::Ask},
                       Row{"\xef\xbb\xbfgranted", NotifyAnswer::Ask}}) {
    EXPECT_EQ(kivo::parseNotifyAnswer(r.text), r.answer) << r.text;
  }
  // The text written for each kept answer parses back to the same answer.
  for (NotifyAnswer a : {NotifyAnswer::Granted, NotifyAnswer::Denied})
    EXPECT_EQ(kivo::parseNotifyAnswer(kivo::notifyAnswerText(a)), a);
}

TEST(notify_permission_test, answers_the_app_pages_from_the_record_and_refuses_other_pages) {
  struct Row {
    NotifyAnswer stored;
    std::string page;
    NotifyDecision decision;
  };
  // Only pages on exactly the application origin get the stored answer, with Ask turned into
  // AskUser. A host that only starts with the origin, an added port, another site, an empty
  // address and about:blank are all denied, whatever is stored.
  for (const Row& r : {Row{NotifyAnswer::Ask, app + "/index.html", NotifyDecision::AskUser},
                       Row{NotifyAnswer::Granted, app + "/reminders?focus=n1", NotifyDecision::Allow},
                       Row{NotifyAnswer::Denied, app + "/", NotifyDecision::Deny},
                       Row{NotifyAnswer::Granted, app, NotifyDecision::Allow},
                       Row{NotifyAnswer::Ask, "https://example.com/", NotifyDecision::Deny},
                       Row{NotifyAnswer::Granted, "https://example.com/", NotifyDecision::Deny},
                       Row{NotifyAnswer::Granted, app + ".evil.test/", NotifyDecision::Deny},
                       Row{NotifyAnswer::Granted, app + ":8080/", NotifyDecision::Deny},
                       Row{NotifyAnswer::Ask, "", NotifyDecision::Deny},
                       Row{NotifyAnswer::Granted, "about:blank", NotifyDecision::Deny}}) {
    EXPECT_EQ(kivo::decideNotifyRequest(r.stored, r.page), r.decision) << r.page;
  }
}

class notify_store_test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the folder after the current test keeps tests from sharing a folder.
    dir = fs::temp_directory_path() /
          ("kivo-notify-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(const std::string& text) {
    fs::create_directories(dir);
    std::ofstream(dir / kivo::notifyPermissionFileName, std::ios::binary) << text;
  }
  std::string read() {
    std::ifstream in(dir / kivo::notifyPermissionFileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path dir;
};

TEST_F(notify_store_test, a_new_folder_asks_and_keeps_the_answer_for_the_next_run) {
  kivo::NotifyPermissionStore first(dir);
  EXPECT_EQ(first.answer(), NotifyAnswer::Ask);
  EXPECT_EQ(first.decide(app + "/"), NotifyDecision::AskUser);
  ASSERT_TRUE(first.remember(NotifyAnswer::Granted).ok());  // creates the folder too
  EXPECT_EQ(read(), "granted\n");

  kivo::NotifyPermissionStore next(dir);
  EXPECT_EQ(next.decide(app + "/"), NotifyDecision::Allow);
  ASSERT_TRUE(next.remember(NotifyAnswer::Denied).ok());
  // The older store reports the newer answer, so answer() reflects what another store wrote to the
  // same file.
  EXPECT_EQ(first.answer(), NotifyAnswer::Denied) << "a second window on the folder sees the newer answer";
  EXPECT_EQ(read(), "denied\n");

  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
  // The folder ends up holding only the answer file.
  EXPECT_EQ(entries, 1u) << "no temporary file is left beside the answer";

  ASSERT_TRUE(next.remember(NotifyAnswer::Ask).ok());
  // Remembering Ask deletes the file instead of writing a word, and a new store then reads Ask.
  EXPECT_FALSE(fs::exists(dir / kivo::notifyPermissionFileName));
  EXPECT_EQ(kivo::NotifyPermissionStore(dir).answer(), NotifyAnswer::Ask);
}

TEST_F(notify_store_test, a_damaged_file_asks_again_and_is_replaced_by_the_new_answer) {
  for (const std::string& damaged :
       {std::string("gran"), std::string("\x00\x01\x02", 3), std::string(4096, 'g'), std::string("granted\n") + std::string(100, ' ') + "x"}) {
    write(damaged);
    kivo::NotifyPermissionStore store(dir);
    EXPECT_EQ(store.decide(app + "/"), NotifyDecision::AskUser) << damaged.size();
    ASSERT_TRUE(store.remember(NotifyAnswer::Denied).ok());
    EXPECT_EQ(read(), "denied\n");
  }
}

TEST_F(notify_store_test, a_folder_that_is_not_a_folder_reads_as_ask_and_the_answer_holds_for_the_run) {
  // The data folder's path is taken by a plain file: nothing can be kept there.
  fs::create_directories(dir.parent_path());
  // A plain file takes the folder's path, so the store cannot create its folder there.
  std::ofstream(dir) << "not a folder";
  kivo::NotifyPermissionStore store(dir);
  EXPECT_EQ(store.answer(), NotifyAnswer::Ask);
  const kivo::Status kept = store.remember(NotifyAnswer::Granted);
  // Keeping the answer fails with a Platform error, yet the answer stays in memory, so the next
  // decision does not ask again.
  EXPECT_FALSE(kept.ok());
  EXPECT_EQ(kept.error().kind, kivo::ErrorKind::Platform);
  EXPECT_EQ(store.decide(app + "/"), NotifyDecision::Allow) << "the user is not asked twice in one run";
  fs::remove(dir);
}

TEST(notify_permission_test, without_a_data_folder_the_answer_lasts_for_the_run) {
  // Without a folder there is no file path. Answers live only in memory for the life of the store.
  kivo::NotifyPermissionStore store(std::nullopt);
  EXPECT_FALSE(store.file().has_value());
  EXPECT_EQ(store.decide(app + "/"), NotifyDecision::AskUser);
  ASSERT_TRUE(store.remember(NotifyAnswer::Denied).ok());
  EXPECT_EQ(store.decide(app + "/"), NotifyDecision::Deny);
}

}  // namespace
