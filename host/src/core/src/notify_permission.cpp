/*
 * Keeps the user's answer to the notification permission question and decides what to do with a
 * page's request. With a folder, the answer is one word in a file there; without one it lives only
 * in memory. Ask is kept by having no file at all. decideNotifyRequest combines the stored answer
 * with the origin of the requesting page.
 */
#include "kivo/notify_permission.hpp"

#include <fstream>
#include <system_error>

#include "kivo/bridge.hpp"
#include "kivo/origin.hpp"
#include "kivo/platform.hpp"

namespace kivo {
namespace {

// A kept answer is one short word; anything longer is not ours.
constexpr std::size_t maxFileBytes = 64;

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// Ask maps to an empty string; remember never writes it, because Ask removes the file instead.
std::string notifyAnswerText(NotifyAnswer answer) {
  switch (answer) {
    case NotifyAnswer::Granted: return "granted\n";
    case NotifyAnswer::Denied: return "denied\n";
    case NotifyAnswer::Ask: break;
  }
  return {};
}

// Surrounding spaces, tabs and line breaks are ignored, so "granted\n" reads back as Granted; any
// other word, an empty file included, means Ask.
NotifyAnswer parseNotifyAnswer(std::string_view text) {
  const std::string_view word = trimmed(text);
  if (word == "granted") return NotifyAnswer::Granted;
  if (word == "denied") return NotifyAnswer::Denied;
  return NotifyAnswer::Ask;
}

NotifyDecision decideNotifyRequest(NotifyAnswer stored, std::string_view pageUrl) {
  // Pages from any origin other than the app's are denied whatever the user answered.
  if (originOf(pageUrl) != appOrigin) return NotifyDecision::Deny;
  switch (stored) {
    case NotifyAnswer::Granted: return NotifyDecision::Allow;
    case NotifyAnswer::Denied: return NotifyDecision::Deny;
    case NotifyAnswer::Ask: break;
  }
  return NotifyDecision::AskUser;
}

NotifyPermissionStore::NotifyPermissionStore(std::optional<std::filesystem::path> folder) {
  if (folder) file_ = *folder / notifyPermissionFileName;
}

NotifyAnswer NotifyPermissionStore::answer() const {
  if (!file_) return memory_;
  std::ifstream in(*file_, std::ios::binary);
  if (!in) return memory_;  // no file yet, or unreadable: what this run was told, if anything
  std::string text(maxFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  // Reading one byte past the limit is enough to tell that the file is too long to be an answer.
  if (got > maxFileBytes) return NotifyAnswer::Ask;
  text.resize(got);
  return parseNotifyAnswer(text);
}

Status NotifyPermissionStore::remember(NotifyAnswer answer) {
  // Memory is updated first, so a failed write below still leaves the answer in memory_, although
  // answer() prefers a readable file.
  memory_ = answer;
  if (!file_) return success();
  std::error_code ec;
  if (answer == NotifyAnswer::Ask) {
    // Removing a file that does not exist is not an error, so clearing an answer twice succeeds.
    std::filesystem::remove(*file_, ec);
    if (ec) return HostError{ErrorKind::Platform, ec.value(), "cannot remove " + file_->string() + ": " + ec.message()};
    return success();
  }
  std::filesystem::create_directories(file_->parent_path(), ec);
  if (ec) return HostError{ErrorKind::Platform, ec.value(), "cannot create " + file_->parent_path().string() + ": " + ec.message()};
  // Written beside the file under a name of its own, then moved over it in one step.
  unsigned char salt[6];
  std::string suffix = ".tmp";
  if (platform::fillRandom(salt)) {
    // With random bytes the suffix is ".tmp" plus six hex digits, one per byte taken from its low
    // four bits; without them it is plain ".tmp".
    for (unsigned char b : salt) suffix += "0123456789abcdef"[b % 16];
  }
  std::filesystem::path temp = *file_;
  temp += suffix;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    const std::string text = notifyAnswerText(answer);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(temp, ec);
      return HostError{ErrorKind::Platform, 0, "cannot write " + temp.string()};
    }
  }
  std::filesystem::rename(temp, *file_, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return HostError{ErrorKind::Platform, ec.value(), "cannot replace " + file_->string() + ": " + ec.message()};
  }
  return success();
}

}  // namespace kivo
