/*
 * Registers the "menu" command group, which keeps menus as trees of MenuNode objects stored in the
 * shared resource table and addressed by rid. Pages see a node as the handle [rid, kind] and pass
 * its rid back. create builds a node and, for menus and submenus, creates or adopts children
 * through addItems. Commands resolve their target with node for any kind or container for Menu or
 * Submenu only. Edits change the node in place, so a node listed in several menus changes in each
 * of them.
 */
#include <algorithm>
#include <array>

#include "json_shapes.hpp"
#include "kivo/groups.hpp"

namespace kivo {
namespace {

// create rejects any kind not listed here, and the comparison is case-sensitive.
constexpr std::array<std::string_view, 6> kKinds = {"Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined"};

bool holdsItems(const MenuNode& n) { return n.kind == "Menu" || n.kind == "Submenu"; }

// remove and addItems read the first element of this pair back as the rid.
Json handle(const MenuNode& n) { return Json::array({n.rid, n.kind}); }

class MenuGroup final : public CommandGroup {
 public:
  explicit MenuGroup(GroupEnv& env) : CommandGroup("menu"), env_(env) {
    on("new", [this](const Json& a, const Caller&) -> Result<Json> {
      Result<std::shared_ptr<MenuNode>> node = create(a.value("kind", std::string()), a.value("options", Json::object()));
      if (!node) return node.error();
      // Returns [rid, id] rather than a handle. The id is the "id" option or, if that is empty,
      // the rid as text.
      return Json::array({node.value()->rid, node.value()->id});
    });
    on("create_default", [this](const Json&, const Caller&) -> Result<Json> { return defaultMenu(); });
    // -1 means append at the end, and insert uses "position", which defaults to 0.
    on("append", [this](const Json& a, const Caller&) -> Result<Json> { return insertAt(a, -1); });
    on("prepend", [this](const Json& a, const Caller&) -> Result<Json> { return insertAt(a, 0); });
    on("insert", [this](const Json& a, const Caller&) -> Result<Json> { return insertAt(a, a.value("position", 0)); });
    on("remove", [this](const Json& a, const Caller&) -> Result<Json> {
      Result<std::shared_ptr<MenuNode>> menu = container(a);
      if (!menu) return menu.error();
      const Json item = a.value("item", Json());
      const std::uint32_t rid = item.is_array() && !item.empty() ? item[0].get<std::uint32_t>() : 0;
      auto& items = menu.value()->items;
      const auto it = std::find_if(items.begin(), items.end(), [&](const auto& n) { return n->rid == rid; });
      if (it == items.end()) return HostError{ErrorKind::NotFound, 0, "item not in this menu"};
      // Removes only the first entry with that rid from this list. The node itself is not removed
      // from the resource table.
      items.erase(it);
      return Json(nullptr);
    });
    on("remove_at", [this](const Json& a, const Caller&) -> Result<Json> {
      Result<std::shared_ptr<MenuNode>> menu = container(a);
      if (!menu) return menu.error();
      auto& items = menu.value()->items;
      const auto position = a.value("position", std::size_t{0});
      // A position past the end is not an error and returns null.
      if (position >= items.size()) return Json(nullptr);
      // The handle is taken before the erase, while the element still exists.
      Json removed = handle(*items[position]);
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(position));
      return removed;
    });
    on("items", [this](const Json& a, const Caller&) -> Result<Json> {
      Result<std::shared_ptr<MenuNode>> menu = container(a);
      if (!menu) return menu.error();
      Json out = Json::array();
      for (const auto& n : menu.value()->items) out.push_back(handle(*n));
      return out;
    });
    on("get", [this](const Json& a, const Caller&) -> Result<Json> {
      Result<std::shared_ptr<MenuNode>> menu = container(a);
      if (!menu) return menu.error();
      const std::string id = a.value("id", std::string());
      // Searches direct children only, matching by id. It does not descend into submenus.
      for (const auto& n : menu.value()->items) {
        if (n->id == id) return handle(*n);
      }
      return Json(nullptr);
    });
    on("popup", [this](const Json& a, const Caller& caller) -> Result<Json> {
      Result<std::shared_ptr<MenuNode>> menu = container(a);
      if (!menu) return menu.error();
      std::optional<Position> at;
      // A missing coordinate reads as 0.0. The window defaults to the caller's window.
      if (a.contains("at") && a["at"].is_object()) at = Position{a["at"].value("x", 0.0), a["at"].value("y", 0.0)};
      Status shown = env_.shell.popupMenu(*menu.value(), a.value("window", caller.windowLabel), at);
      if (!shown) return shown.error();
      return Json(nullptr);
    });
    on("set_as_app_menu", [this](const Json& a, const Caller& caller) -> Result<Json> {
      // Applies the menu to the caller's window through setWindowMenu, like set_as_window_menu.
      // Only the slot that records it differs.
      return setMenu(a, caller.windowLabel, appMenu_);
    });
    on("set_as_window_menu", [this](const Json& a, const Caller& caller) -> Result<Json> {
      return setMenu(a, a.value("window", caller.windowLabel), windowMenu_);
    });
    // Help and Windows menus exist on another system only; accepted and ignored here.
    on("set_as_help_menu", [](const Json&, const Caller&) -> Result<Json> { return Json(nullptr); });
    on("set_as_windows_menu", [](const Json&, const Caller&) -> Result<Json> { return Json(nullptr); });
    on("text", [this](const Json& a, const Caller&) -> Result<Json> {
      return withItem(a, [](MenuNode& n) -> Result<Json> { return Json(n.text); });
    });
    on("set_text", [this](const Json& a, const Caller&) -> Result<Json> {
      return withItem(a, [&](MenuNode& n) -> Result<Json> {
        n.text = a.value("text", std::string());
        return Json(nullptr);
      });
    });
    on("is_enabled", [this](const Json& a, const Caller&) -> Result<Json> {
      return withItem(a, [](MenuNode& n) -> Result<Json> { return Json(n.enabled); });
    });
    on("set_enabled", [this](const Json& a, const Caller&) -> Result<Json> {
      return withItem(a, [&](MenuNode& n) -> Result<Json> {
        n.enabled = a.value("enabled", true);
        return Json(nullptr);
      });
    });
    on("set_accelerator", [this](const Json& a, const Caller&) -> Result<Json> {
      return withItem(a, [&](MenuNode& n) -> Result<Json> {
        // A missing or non-string accelerator clears it.
        if (a.contains("accelerator") && a["accelerator"].is_string()) n.accelerator = a["accelerator"].get<std::string>();
        else n.accelerator.reset();
        return Json(nullptr);
      });
    });
    on("is_checked", [this](const Json& a, const Caller&) -> Result<Json> {
      return withItem(a, [](MenuNode& n) -> Result<Json> {
        // Only nodes created with kind "Check" have a checked value, so check commands fail on
        // every other kind.
        if (!n.checked) return HostError{ErrorKind::InvalidInput, 0, "not a check item"};
        return Json(*n.checked);
      });
    });
    on("set_checked", [this](const Json& a, const Caller&) -> Result<Json> {
      return withItem(a, [&](MenuNode& n) -> Result<Json> {
        if (!n.checked) return HostError{ErrorKind::InvalidInput, 0, "not a check item"};
        // A missing "checked" value sets the item to unchecked.
        n.checked = a.value("checked", false);
        return Json(nullptr);
      });
    });
    on("set_icon", [this](const Json& a, const Caller&) -> Result<Json> {
      return withItem(a, [&](MenuNode& n) -> Result<Json> {
        if (n.kind != "Icon") return HostError{ErrorKind::InvalidInput, 0, "not an icon item"};
        // The icon is cleared first. Omitting "icon" removes it, and an unknown image leaves the
        // item without an icon.
        n.icon.reset();
        if (a.contains("icon") && a["icon"].is_number_unsigned()) {
          auto image = env_.resources.get<ImageResource>(a["icon"].get<std::uint32_t>());
          if (!image) return HostError{ErrorKind::NotFound, 0, "image not found"};
          n.icon = image->image;
        }
        return Json(nullptr);
      });
    });
  }

 private:
  Result<std::shared_ptr<MenuNode>> create(const std::string& kind, const Json& options) {
    if (std::find(kKinds.begin(), kKinds.end(), kind) == kKinds.end())
      return HostError{ErrorKind::InvalidInput, 0, "unknown menu item kind " + kind};
    auto node = std::make_shared<MenuNode>();
    node->kind = kind;
    node->id = options.value("id", std::string());
    node->text = options.value("text", std::string());
    node->enabled = options.value("enabled", true);
    // Only Check items get a checked value, which is what is_checked and set_checked test.
    if (kind == "Check") node->checked = options.value("checked", false);
    if (options.contains("accelerator") && options["accelerator"].is_string())
      node->accelerator = options["accelerator"].get<std::string>();
    // A Predefined item without "item" becomes a separator.
    if (kind == "Predefined") node->predefined = options.value("item", std::string("Separator"));
    // The node is registered before its children, so its rid exists first and is lower than
    // theirs.
    node->rid = env_.resources.add(node);
    // With an empty id and rid 7, the id becomes "7".
    if (node->id.empty()) node->id = std::to_string(node->rid);
    // "items" is ignored for kinds that cannot hold items.
    if (options.contains("items") && holdsItems(*node)) {
      Status added = addItems(*node, options["items"], -1);
      if (!added) return added.error();
    }
    return node;
  }

  // Items are handles of existing nodes ([rid, kind]) or options of new ones.
  Status addItems(MenuNode& menu, const Json& items, int position) {
    if (!items.is_array()) return badArgument("items", "an array");
    std::vector<std::shared_ptr<MenuNode>> nodes;
    for (const Json& item : items) {
      // An array whose first element is an unsigned number is a handle to an existing node.
      // Anything else is an options object for a new node.
      if (item.is_array() && !item.empty() && item[0].is_number_unsigned()) {
        auto node = env_.resources.get<MenuNode>(item[0].get<std::uint32_t>());
        if (!node) return HostError{ErrorKind::NotFound, 0, "menu item not found"};
        // A handle naming the menu being filled is rejected.
        if (node.get() == &menu) return HostError{ErrorKind::InvalidInput, 0, "a menu cannot contain itself"};
        nodes.push_back(std::move(node));
      } else {
        // A new child defaults to kind "MenuItem" and is built through create, so nested "items"
        // recurse.
        Result<std::shared_ptr<MenuNode>> node = create(item.value("kind", std::string("MenuItem")), item);
        if (!node) return node.error();
        nodes.push_back(node.take());
      }
    }
    // -1 or any negative position means the end. With 3 items, position 3 inserts at the end and
    // position 4 is rejected below.
    auto at = position < 0 || static_cast<std::size_t>(position) > menu.items.size()
                  ? menu.items.end()
                  : menu.items.begin() + position;
    if (position >= 0 && static_cast<std::size_t>(position) > menu.items.size())
      return HostError{ErrorKind::InvalidInput, 0, "position past the end of the menu"};
    // All collected nodes are inserted together, keeping their order.
    menu.items.insert(at, nodes.begin(), nodes.end());
    return success();
  }

  Result<Json> insertAt(const Json& a, int position) {
    Result<std::shared_ptr<MenuNode>> menu = container(a);
    if (!menu) return menu.error();
    Status added = addItems(*menu.value(), a.value("items", Json::array()), position);
    if (!added) return added.error();
    return Json(nullptr);
  }

  // Resolves "rid" to a MenuNode of any kind, returning NotFound if none exists.
  Result<std::shared_ptr<MenuNode>> node(const Json& a) const {
    Result<std::uint32_t> rid = ridArgument(a);
    if (!rid) return rid.error();
    auto n = env_.resources.get<MenuNode>(rid.value());
    if (!n) return HostError{ErrorKind::NotFound, 0, "menu item not found: " + std::to_string(rid.value())};
    return n;
  }

  Result<std::shared_ptr<MenuNode>> container(const Json& a) const {
    Result<std::shared_ptr<MenuNode>> n = node(a);
    // Lookup errors from node pass through unchanged, and non-container kinds get InvalidInput.
    if (n && !holdsItems(*n.value())) return HostError{ErrorKind::InvalidInput, 0, "not a menu or submenu"};
    return n;
  }

  template <typename F>
  Result<Json> withItem(const Json& a, F&& f) {
    Result<std::shared_ptr<MenuNode>> n = node(a);
    if (!n) return n.error();
    return f(*n.value());
  }

  Result<Json> setMenu(const Json& a, const std::string& window, std::shared_ptr<MenuNode>& slot) {
    Result<std::shared_ptr<MenuNode>> menu = container(a);
    if (!menu) return menu.error();
    // The shell is asked first. The slot changes only if the shell accepts the menu.
    Status set = env_.shell.setWindowMenu(window, menu.value().get());
    if (!set) return set.error();
    // Returns the handle of the menu this slot held before, or null. windowMenu_ is one slot
    // shared by every window.
    Json previous = slot ? handle(*slot) : Json(nullptr);
    slot = menu.value();
    return previous;
  }

  Result<Json> defaultMenu() {
    // The default menu has File, Edit and Window submenus, each built from Predefined items.
    const Json options = {
        {"items",
         {{{"kind", "Submenu"},
           {"text", "File"},
           {"items", {{{"kind", "Predefined"}, {"item", "CloseWindow"}}, {{"kind", "Predefined"}, {"item", "Quit"}}}}},
          {{"kind", "Submenu"},
           {"text", "Edit"},
           {"items",
            {{{"kind", "Predefined"}, {"item", "Undo"}}, {{"kind", "Predefined"}, {"item", "Redo"}},
             {{"kind", "Predefined"}, {"item", "Separator"}}, {{"kind", "Predefined"}, {"item", "Cut"}},
             {{"kind", "Predefined"}, {"item", "Copy"}}, {{"kind", "Predefined"}, {"item", "Paste"}},
             {{"kind", "Predefined"}, {"item", "SelectAll"}}}}},
          {{"kind", "Submenu"},
           {"text", "Window"},
           {"items", {{{"kind", "Predefined"}, {"item", "Minimize"}}, {{"kind", "Predefined"}, {"item", "Maximize"}}}}}}}};
    Result<std::shared_ptr<MenuNode>> menu = create("Menu", options);
    if (!menu) return menu.error();
    // Returns [rid, id], the same shape as "new".
    return Json::array({menu.value()->rid, menu.value()->id});
  }

  GroupEnv& env_;
  // Keeps the last menu set through each command alive through its shared pointer.
  std::shared_ptr<MenuNode> appMenu_;
  std::shared_ptr<MenuNode> windowMenu_;
};

}  // namespace

std::unique_ptr<CommandGroup> makeMenuGroup(GroupEnv& env) { return std::make_unique<MenuGroup>(env); }

}  // namespace kivo
