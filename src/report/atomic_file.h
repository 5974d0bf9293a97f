// Replacing a file in one step.
#pragma once

#include <string>
#include <string_view>

namespace crg {

// Writes `bytes` to a new temporary file in the folder of `path`, flushes it to
// disk and renames it over `path`. Either `path` then holds exactly `bytes`, or
// an Error naming the path and the system's reason is thrown, `path` is as it
// was before (missing, or with its old content) and the temporary file is gone.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace crg
