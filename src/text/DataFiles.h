// Where the programs find their data: share/morvane/ beside the folder of the running program (bin/ when
// installed, the build tree's src/ or tests/ before).
#pragma once

#include <string>
#include <string_view>

namespace DataFiles {

/// The path of the data file with this name, e.g. "words.txt".
std::string Path(std::string_view name);

} // namespace DataFiles
