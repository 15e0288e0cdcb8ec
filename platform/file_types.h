// The types of a file dialog's list ("*.ics;*.ome.tif") and the endings that name them, so
// that the type chosen and the name's ending always agree.
#pragma once

#include <string>
#include <vector>

namespace morvane {

/// The ending each pattern of a type list names, in order: "*.ics;*.ome.tif" gives ".ics" and
/// ".ome.tif". A named type, "SDT (*.sdt)", gives the ending of its pattern in parentheses. A
/// pattern without a plain ending ("*", "a*b") gives an empty one.
std::vector<std::string> TypeEndings(const std::string& typeList);

/// The type whose ending `name` has, ignoring case: the type's own ending, its last part
/// (".tif" of ".ome.tif"), or either spelt with "tiff". The longest ending wins; -1 when the
/// name has none. `length` (when given) receives the length of the ending found.
int TypeOfName(const std::string& name, const std::vector<std::string>& endings,
               std::size_t* length = nullptr);

/// `name` with its type's own ending. A name with a type's ending (TypeOfName) is of that
/// type, whatever `type` says, and keeps its ending when it is the type's own (in any case)
/// or gets the type's own for another spelling ("a.tif" gives "a.ome.tif"); a name without
/// any type's ending gets the ending of type `type`.
std::string WithTypeEnding(const std::string& name, const std::vector<std::string>& endings,
                           int type);

/// `name` without the ending of any type, also when a dialog has put the last part of another
/// type's ending in place of its own ("a.ome.ics" gives "a").
std::string WithoutTypeEnding(const std::string& name, const std::vector<std::string>& endings);

}  // namespace morvane
