#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kivo/commands.hpp"

namespace kivo {

// Large command results wait here and the page fetches them in pieces.
class ChannelService {
 public:
  static constexpr std::size_t kThreshold = 1 << 20;  // results above this go through the channel
  static constexpr std::size_t kPiece = 1 << 20;

  std::uint32_t store(std::string data);
  // The piece at `index`; the stored result is forgotten after its last piece.
  std::optional<std::string> fetch(std::uint32_t id, std::size_t index);
  static std::size_t pieces(std::size_t size) { return size == 0 ? 1 : (size + kPiece - 1) / kPiece; }

  // The internal group answering "__channel|fetch"; it is not in the access list.
  std::unique_ptr<CommandGroup> makeGroup();

 private:
  std::uint32_t next_ = 1;
  std::map<std::uint32_t, std::string> pending_;
};

}  // namespace kivo
