#include "import/grl/grl_reader.h"

#include <filesystem>
#include <istream>
#include <nlohmann/json.hpp>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "base/errors.h"
#include "import/file_input.h"
#include "import/grl/grl_fast_tokenizer.h"
#include "import/grl/grl_project_reader.h"

namespace crg::import {
namespace {

using grl::Json;
using grl::ProjectReader;

// Feeds the project file to the parser in large blocks, so that the file is
// streamed rather than held in memory. A read error is thrown through the
// parser (which takes no other exception for the end of the file).
class FileBuffer : public std::streambuf {
 public:
  explicit FileBuffer(ProjectFile& file) : file_(file), block_(kBlockSize) {}

  std::size_t bytesRead() const { return bytesRead_; }

 protected:
  int_type underflow() override {
    const std::size_t got = file_.Read(block_.data(), block_.size());
    if (got == 0) return traits_type::eof();
    bytesRead_ += got;
    setg(block_.data(), block_.data(), block_.data() + got);
    return traits_type::to_int_type(block_[0]);
  }

 private:
  static constexpr std::size_t kBlockSize = 1 << 16;
  ProjectFile& file_;
  std::vector<char> block_;
  std::size_t bytesRead_ = 0;
};

// Sizes the model for a typical project of the file's size (a node of four
// short fields takes some 150 bytes), so that a large project is not copied
// again and again as it grows. Room that stays unused is never touched.
void ReserveFor(ProjectModel& model, const std::string& path) {
  std::error_code unknownSize;
  const std::uintmax_t bytes = std::filesystem::file_size(path, unknownSize);
  if (unknownSize) return;
  const auto nodes = static_cast<std::size_t>(bytes / 128);
  model.nodes.reserve(nodes);
  model.fields.reserve(nodes * 4);
}

// The file read by the fast tokenizer. Nothing when that tokenizer gives up:
// the careful parser then reads the file again and says what is wrong, as it
// always has. Throws as LoadProjectFile does for a file that cannot be read,
// and for a valid JSON file that breaks the format.
std::optional<ProjectModel> LoadQuickly(ProjectFile& file) {
  // A file that cannot be read again (a pipe) is left to the careful parser.
  if (!file.Seekable()) return std::nullopt;
  const std::string& path = file.path();
  ProjectModel model;
  ReserveFor(model, path);
  ProjectReader reader(path, model);
  if (!ParseQuickly(file, reader)) return std::nullopt;
  return model;
}

}  // namespace

ProjectModel LoadProjectFile(const std::string& path) {
  ProjectFile file(path);
  return LoadProjectFile(file);
}

ProjectModel LoadProjectFile(ProjectFile& file) {
  const std::string& path = file.path();
  if (std::optional<ProjectModel> model = LoadQuickly(file)) return std::move(*model);
  // The careful parser reads the file again from its start.
  file.Rewind();
  FileBuffer buffer(file);
  std::istream stream(&buffer);

  ProjectModel model;
  ReserveFor(model, path);
  ProjectReader reader(path, model);
  const bool parsed = Json::sax_parse(stream, &reader);

  if (parsed) return model;
  if (buffer.bytesRead() == 0) {
    throw Error("Project " + Quoted(path) + " is not valid JSON: the file is empty");
  }
  // The parser counts the character at fault as read (the end of the file too).
  const std::size_t position = reader.syntaxErrorPosition.value_or(1);
  const std::size_t offset = position > 0 ? position - 1 : 0;
  std::string where;
  if (const auto place = file.PlaceOfByte(offset)) {
    where = " at line " + std::to_string(place->line) + ", column " + std::to_string(place->column);
  } else {
    where = " at byte " + std::to_string(position);
  }
  throw Error("Project " + Quoted(path) + " is not valid JSON" + where + ": " +
              reader.syntaxProblem);
}

}  // namespace crg::import