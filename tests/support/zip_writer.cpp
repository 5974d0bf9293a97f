/*
 * Gathers the files of several folders as named byte strings and writes such strings out as one
 * zip archive. EntriesOfFolders settles the paths first and reads the contents afterwards, so a
 * file replaced by a later folder's is not read. WriteZip gives libzip pointers into the caller's
 * entries; the archive is written out when it is closed.
 */
#include "support/zip_writer.h"

#include <zip.h>

#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace crg::testing {

void WriteZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(path.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (zip == nullptr) throw std::runtime_error("cannot create the zip " + path.string());
  // The reason text belongs to the archive, so it is copied before zip_discard frees both.
  const auto fail = [&](const std::string& what) {
    const std::string reason = zip_strerror(zip);
    zip_discard(zip);
    throw std::runtime_error("cannot write the zip " + path.string() + ": " + what + ": " + reason);
  };
  for (const ZipEntry& entry : entries) {
    // The source keeps a pointer to the bytes, which outlive zip_close.
    zip_source_t* source = zip_source_buffer(zip, entry.bytes.data(), entry.bytes.size(), 0);
    if (source == nullptr) fail(entry.name);
    const zip_int64_t index = zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive takes over the source only when zip_file_add succeeds; after a failure it is
      // still ours to free.
      zip_source_free(source);
      fail(entry.name);
    }
    // Fixed times, so that the same entries give the same bytes.
    zip_file_set_mtime(zip, static_cast<zip_uint64_t>(index), 315532800, 0);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  }
  // A failed zip_close leaves the archive open, so fail can still read its error and discard it.
  if (zip_close(zip) != 0) fail("closing");
}

std::vector<ZipEntry> EntriesOfFolders(const std::vector<std::filesystem::path>& folders) {
  std::map<std::string, std::filesystem::path> files;
  for (const std::filesystem::path& folder : folders) {
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
      if (!item.is_regular_file()) continue;
      files[std::filesystem::relative(item.path(), folder).generic_string()] = item.path();
    }
  }
  std::vector<ZipEntry> entries;
  for (const auto& [name, file] : files) {
    std::ifstream in(file, std::ios::binary);
    entries.push_back({name, std::string(std::istreambuf_iterator<char>(in), {})});
    if (!in && !in.eof()) throw std::runtime_error("cannot read " + file.string());
  }
  return entries;
}

}  // namespace crg::testing
