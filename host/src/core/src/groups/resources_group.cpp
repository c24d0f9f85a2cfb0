/*
 * Registers the "resources" command group, whose only command, "close", releases a resource by its
 * numeric id from the shared resource table and answers null, or NotFound naming the id.
 */
#include "kivo/groups.hpp"

namespace kivo {
namespace {

class ResourcesGroup final : public CommandGroup {
 public:
  explicit ResourcesGroup(GroupEnv& env) : CommandGroup("resources") {
    on("close", [&env](const Json& a, const Caller&) -> Result<Json> {
      Result<std::uint32_t> rid = ridArgument(a);
      if (!rid) return rid.error();
      if (!env.resources.close(rid.value()))
        return HostError{ErrorKind::NotFound, 0, "resource not found: " + std::to_string(rid.value())};
      return Json(nullptr);
    });
  }
};

}  // namespace

std::unique_ptr<CommandGroup> makeResourcesGroup(GroupEnv& env) { return std::make_unique<ResourcesGroup>(env); }

}  // namespace kivo
