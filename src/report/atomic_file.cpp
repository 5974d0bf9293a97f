#include "report/atomic_file.h"

// What both platforms share; each platform's AtomicFile is in a file of its own.
namespace crg {

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  file.Commit();
}

}  // namespace crg
