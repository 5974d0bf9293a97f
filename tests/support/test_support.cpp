/*
 * Locates source files, reads and writes whole files, and makes scratch folders for tests. A
 * ScratchDir picks a base folder, falling back to /tmp when other users must get in and cannot,
 * creates a randomly named folder there and removes it on destruction.
 */
#include "support/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace crg::testing {

std::filesystem::path SourcePath(const std::string& relative) {
  // CTest names the source folder (under wine, as the Windows programs see
  // it); a test program started by hand uses the one it was built from.
  const char* root = std::getenv("CRG_SOURCE_DIR");
  return std::filesystem::path(root != nullptr ? root : CRG_BUILT_IN_SOURCE_DIR) / relative;
}

#ifndef _WIN32
namespace {

// Whether every folder from the root down to `folder` lets others pass.
bool OthersCanEnter(const std::filesystem::path& folder) {
  // The path must be absolute so that parent_path climbs to the root and the loop ends: /a/b
  // checks /a/b, /a, then /. A folder whose status cannot be read counts as closed.
  for (std::filesystem::path p = std::filesystem::absolute(folder);; p = p.parent_path()) {
    std::error_code ec;
    const auto perms = std::filesystem::status(p, ec).permissions();
    if (ec || (perms & std::filesystem::perms::others_exec) == std::filesystem::perms::none) {
      return false;
    }
    if (p == p.root_path()) return true;
  }
}

}  // namespace
#endif

ScratchDir::ScratchDir(ScratchReach reach) {
  std::random_device random;
  auto base = std::filesystem::temp_directory_path();
#ifndef _WIN32
  if (reach == ScratchReach::Anyone && !OthersCanEnter(base)) base = "/tmp";
#endif
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("crg-test-" + std::to_string(random()));
    // False means that the folder already exists, so another number is tried; other failures throw
    // at once.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      if (reach == ScratchReach::Anyone) {
        // The umask may have taken bits away when the folder was made, so they are set explicitly.
        std::filesystem::permissions(path_, std::filesystem::perms(0755));
      }
      return;
    }
  }
  throw std::runtime_error("cannot create a scratch folder in " + base.string());
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // A test may have taken away the owner's rights to the folder, without which its entries could
  // not be removed. Errors are ignored because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(reinterpret_cast<const char*>(name.data()), name.size());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream bytes;
  // An empty file inserts nothing, which marks bytes as failed but still yields an empty string.
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace crg::testing
