/*
 * Holds oversized command results until the page fetches them. store files a string under the next
 * id. fetch hands out kPiece-sized slices by index and erases the data once the last index is
 * read, even if earlier ones never were. The "__channel" group exposes fetch to pages as its
 * "fetch" command.
 */
#include "kivo/channel.hpp"

#include <algorithm>

namespace kivo {

std::uint32_t ChannelService::store(std::string data) {
  const std::uint32_t id = next_++;
  pending_[id] = std::move(data);
  return id;
}

std::optional<std::string> ChannelService::fetch(std::uint32_t id, std::size_t index) {
  const auto it = pending_.find(id);
  if (it == pending_.end()) return std::nullopt;
  const std::size_t count = pieces(it->second.size());
  if (index >= count) return std::nullopt;
  // Slice number index starts at index*kPiece. The last slice may be shorter than kPiece.
  std::string piece = it->second.substr(index * kPiece, kPiece);
  if (index + 1 == count) pending_.erase(it);
  return piece;
}

namespace {

class ChannelGroup final : public CommandGroup {
 public:
  // The handler keeps a reference to the service, so the service must outlive this group.
  explicit ChannelGroup(ChannelService& service) : CommandGroup("__channel") {
    on("fetch", [&service](const Json& args, const Caller&) -> Result<Json> {
      // A missing id or index defaults to 0. A value of the wrong type throws Json::exception,
      // which CommandGroup::invoke turns into InvalidInput.
      const auto id = args.value("id", 0u);
      const auto index = args.value("index", std::size_t{0});
      std::optional<std::string> piece = service.fetch(id, index);
      if (!piece) return HostError{ErrorKind::NotFound, 0, "no pending channel data " + std::to_string(id)};
      return Json(std::move(*piece));
    });
  }
};

}  // namespace

std::unique_ptr<CommandGroup> ChannelService::makeGroup() { return std::make_unique<ChannelGroup>(*this); }

}  // namespace kivo
