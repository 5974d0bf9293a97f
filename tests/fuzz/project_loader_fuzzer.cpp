// the project loader on arbitrary bytes: it either gives a model
// whose indices all hold, or throws a crg::Error that names the file. Anything
// else (another exception, a crash, a sanitizer report) is a fault.
#include <string>

#include "base/errors.h"
#include "fuzz_support.h"
#include "import/grl/grl_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = (crg::fuzz::ProcessFolder() / "project.grl").string();
  crg::fuzz::WriteFile(path, {reinterpret_cast<const char*>(data), size});
  try {
    crg::fuzz::CheckProjectModel(crg::import::LoadProjectFile(path),
                                 crg::fuzz::Diagrams::OwnedByOneNode);
  } catch (const crg::Error& e) {
    crg::fuzz::CheckMessageNamesTheFile(e.what(), path);
  }
  return 0;
}
