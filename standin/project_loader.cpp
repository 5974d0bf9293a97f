#include "standin/project_loader.h"

#include "standin/file_input.h"

namespace crg::standin {

ProjectModel LoadProject(const std::string& path) {
  // Enough of the file to tell every format by.
  constexpr std::size_t kHeadBytes = 4096;
  const std::string head = ReadHead(path, kHeadBytes);
  // Each format other than .grl claims its files here, by `head`.
  return LoadProjectFile(path);
}

}  // namespace crg::standin
