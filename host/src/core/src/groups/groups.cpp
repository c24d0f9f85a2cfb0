/*
 * Lists the built-in command group factories in a fixed order and provides a shared reader for
 * resource-id arguments.
 */
#include "kivo/groups.hpp"

namespace kivo {

const std::vector<GroupFactory>& builtInGroups() {
  static const std::vector<GroupFactory> kOrder = {makePathGroup,      makeEventGroup, makeWindowGroup,
                                                   makeWebviewGroup,   makeAppGroup,   makeResourcesGroup,
                                                   makeImageGroup,     makeMenuGroup};
  return kOrder;
}

Result<std::uint32_t> ridArgument(const Json& args, std::string_view field) {
  Result<Json> value = requireField(args, field);
  if (!value) return value.error();
  // The id must be present and be an unsigned JSON number.
  if (!value.value().is_number_unsigned()) return badArgument(field, "a resource id");
  return value.value().get<std::uint32_t>();
}

}  // namespace kivo
