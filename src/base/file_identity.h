// Whether two paths name one file.
#pragma once

#include <string>

namespace crg {

// Whether `a` and `b` (UTF-8) name the very same file, however they are
// spelt: through symbolic links, "..", or another name of a hard link. Files
// are told apart by their identity (device and inode; on Windows the volume
// serial number and the file index), not by the text of the paths. False when
// either does not exist or cannot be looked at.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace crg
