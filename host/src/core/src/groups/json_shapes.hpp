#pragma once
// JSON shapes of positions, sizes and monitors as the page receives them.
#include "kivo/commands.hpp"
#include "kivo/shell.hpp"

namespace kivo {

inline Json toJson(const Position& p) { return {{"x", p.x}, {"y", p.y}}; }
inline Json toJson(const Size& s) { return {{"width", s.width}, {"height", s.height}}; }
inline Json toJson(const Monitor& m) {
  return {{"name", m.name}, {"position", toJson(m.position)}, {"size", toJson(m.size)}, {"scaleFactor", m.scaleFactor}};
}
template <typename T>
Json toJson(const std::optional<T>& v) {
  return v ? toJson(*v) : Json(nullptr);
}

}  // namespace kivo
