// Writes zip archives for the tests and benchmarks: Visio packages made from
// readable XML parts, and broken ones.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace crg::testing {

struct ZipEntry {
  std::string name;   // the path inside the archive
  std::string bytes;  // stored deflated
};

// Writes the entries, in order, as a new zip at `path` (replacing any file
// there). Throws std::runtime_error when the zip cannot be written.
void WriteZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// The files below each of `folders` as entries named by their path inside the
// folder ('/' between steps), sorted by name; a file of a later folder takes the
// place of the same file of an earlier one.
std::vector<ZipEntry> EntriesOfFolders(const std::vector<std::filesystem::path>& folders);

}  // namespace crg::testing
