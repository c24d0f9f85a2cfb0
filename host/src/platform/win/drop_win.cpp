/*
 * Turns a shell drop into UTF-8 paths plus the drop point, then releases the drop handle.
 */
#include "drop_win.hpp"

#include "win_text.hpp"

namespace kivo::win {

FileDrag takeDrop(HDROP drop) {
  FileDrag files;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The length query excludes the terminator, so one more is allowed; the second call's count
    // trims it off.
    std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
    path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
    files.paths.push_back(narrow(path));
  }
  DragQueryPoint(drop, &files.at);
  DragFinish(drop);
  return files;
}

}  // namespace kivo::win
