/*
 * Registers the "image" command group, which builds images from raw RGBA, encoded bytes or a file,
 * stores each one in the shared resource table, and answers queries by resource id. Every creation
 * command ends in keep, which wraps the Icon in an ImageResource and returns the new rid. Encoded
 * input first passes through the shell's decoder. Queries look up the rid with find and return
 * NotFound when it names no image.
 */
#include <fstream>
#include <sstream>

#include "kivo/groups.hpp"

namespace kivo {
namespace {

// Converts a JSON array of integers 0 to 255 into a byte string, so [255,0,16] gives three bytes.
// Any other element rejects the whole array.
Result<std::string> byteArray(const Json& args, std::string_view field) {
  Result<Json> v = requireField(args, field);
  if (!v) return v.error();
  if (!v.value().is_array()) return badArgument(field, "an array of bytes");
  std::string bytes;
  bytes.reserve(v.value().size());
  for (const Json& b : v.value()) {
    if (!b.is_number_unsigned() || b.get<unsigned>() > 255) return badArgument(field, "an array of bytes");
    bytes.push_back(static_cast<char>(b.get<unsigned>()));
  }
  return bytes;
}

class ImageGroup final : public CommandGroup {
 public:
  explicit ImageGroup(GroupEnv& env) : CommandGroup("image"), env_(env) {
    on("new", [this](const Json& a, const Caller&) -> Result<Json> {
      Result<std::string> rgba = byteArray(a, "rgba");
      if (!rgba) return rgba.error();
      // A missing width or height reads as 0 and is rejected below.
      const auto width = a.value("width", 0u), height = a.value("height", 0u);
      // The buffer must hold exactly four bytes per pixel: a 2x3 image needs 24 bytes. The product
      // is computed in size_t.
      if (width == 0 || height == 0 || rgba.value().size() != std::size_t(width) * height * 4)
        return HostError{ErrorKind::InvalidInput, 0, "rgba must hold width x height x 4 bytes"};
      Icon image{{rgba.value().begin(), rgba.value().end()}, width, height};
      return keep(std::move(image));
    });
    on("from_bytes", [this](const Json& a, const Caller&) -> Result<Json> {
      Result<std::string> bytes = byteArray(a, "bytes");
      if (!bytes) return bytes.error();
      return decoded(bytes.value());
    });
    on("from_path", [this](const Json& a, const Caller&) -> Result<Json> {
      const std::string path = a.value("path", std::string());
      // The path is used as given, so a relative path resolves against the working directory. An
      // unopenable file gives NotFound.
      std::ifstream in(path, std::ios::binary);
      if (!in) return HostError{ErrorKind::NotFound, 0, "cannot read image " + path};
      std::ostringstream data;
      // Reads the whole file into memory before decoding.
      data << in.rdbuf();
      return decoded(data.str());
    });
    on("rgba", [this](const Json& a, const Caller&) -> Result<Json> {
      Result<std::shared_ptr<ImageResource>> image = find(a);
      if (!image) return image.error();
      return Json(image.value()->image.rgba);
    });
    on("size", [this](const Json& a, const Caller&) -> Result<Json> {
      Result<std::shared_ptr<ImageResource>> image = find(a);
      if (!image) return image.error();
      return Json{{"width", image.value()->image.width}, {"height", image.value()->image.height}};
    });
  }

 private:
  Result<Json> keep(Icon image) {
    auto resource = std::make_shared<ImageResource>();
    resource->image = std::move(image);
    return Json(env_.resources.add(std::move(resource)));
  }
  // Decoder errors are returned unchanged, and nothing is stored on failure.
  Result<Json> decoded(const std::string& bytes) {
    Result<Icon> image = env_.shell.decodeImage(bytes);
    if (!image) return image.error();
    return keep(image.take());
  }
  Result<std::shared_ptr<ImageResource>> find(const Json& a) const {
    Result<std::uint32_t> rid = ridArgument(a);
    if (!rid) return rid.error();
    // A null result means the rid names no image, and it becomes NotFound.
    auto image = env_.resources.get<ImageResource>(rid.value());
    if (!image) return HostError{ErrorKind::NotFound, 0, "image not found: " + std::to_string(rid.value())};
    return image;
  }

  GroupEnv& env_;
};

}  // namespace

std::unique_ptr<CommandGroup> makeImageGroup(GroupEnv& env) { return std::make_unique<ImageGroup>(env); }

}  // namespace kivo
