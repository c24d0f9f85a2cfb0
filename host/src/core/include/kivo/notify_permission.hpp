#pragma once
// The page's permission to show desktop notifications: asked of the user once, the answer kept
// in a small file in the data folder and given without asking on later requests and runs.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kivo/error.hpp"

namespace kivo {

// What is on record: nothing yet (or nothing usable), or the user's answer.
enum class NotifyAnswer { Ask, Granted, Denied };

// What to do with one request from a page.
enum class NotifyDecision { Allow, Deny, AskUser };

// The file in the data folder that holds the answer: one word, "granted" or "denied".
inline constexpr std::string_view notifyPermissionFileName = "notification-permission";

// The file's text for an answer (Ask has none: the file is removed instead).
std::string notifyAnswerText(NotifyAnswer answer);

// Reads the file's text. Anything but one of the two words (blanks around it allowed) is
// damaged and reads as Ask, so the user is asked again rather than answered wrongly.
NotifyAnswer parseNotifyAnswer(std::string_view text);

// Only the application's own pages may be granted; any other page is refused without asking.
NotifyDecision decideNotifyRequest(NotifyAnswer stored, std::string_view pageUrl);

// The kept answer of one data folder. Without a folder (none could be resolved) the answer
// lives for this run only. Each read goes to the file, so a second window of the program
// on the same folder sees an answer given in the first.
class NotifyPermissionStore {
 public:
  explicit NotifyPermissionStore(std::optional<std::filesystem::path> folder);

  NotifyAnswer answer() const;
  NotifyDecision decide(std::string_view pageUrl) const { return decideNotifyRequest(answer(), pageUrl); }

  // Keeps the answer (Ask forgets it). Written whole or not at all: a crash while writing
  // leaves the earlier file. The answer holds for this run even when the file cannot be written.
  Status remember(NotifyAnswer answer);

  const std::optional<std::filesystem::path>& file() const { return file_; }

 private:
  std::optional<std::filesystem::path> file_;
  NotifyAnswer memory_ = NotifyAnswer::Ask;
};

}  // namespace kivo
