// Design size of the editor, its template and the dashboard view.
#pragma once

namespace CorvelRimo {

inline constexpr int kEditorWidth = 1260;
inline constexpr int kEditorHeight = 760;

}  // namespace CorvelRimo
