/*
 * Backs the fuzz targets with a scratch folder, file helpers and the checks on a loaded model. A
 * failed check goes through Broken, which does not return, so the lines after a check may rely on
 * what it tested. CheckProjectModel depends on this: it proves the indices first, then uses them
 * to count owners and listings and, for shared diagrams, to walk from the top-level one.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "base/errors.h"

namespace crg::fuzz {
namespace fs = std::filesystem;

namespace {

struct Folder {
  Folder() {
    std::error_code ec;
    fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    path = base / ("crg-fuzz-" + std::to_string(::getpid()));
    // Process ids are reused, and abort skips the destructor, so a folder of the same name may
    // remain from a process that ended in Broken.
    fs::remove_all(path, ec);
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ec;
    // The error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path, ec);
  }
  fs::path path;
};

}  // namespace

const fs::path& ProcessFolder() {
  static const Folder folder;
  return folder.path;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only now still shows in the stream state
  // tested next, as does a failed open.
  out.close();
  if (!out) Broken("cannot write the input file", path.string());
}

std::string ReadFile(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, just as an empty file does.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string EntriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order; callers compare the list with a fixed text.
  std::sort(names.begin(), names.end());
  std::string list;
  for (const auto& name : names) list += (list.empty() ? "" : " ") + name;
  return list;
}

void Broken(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "\nBROKEN: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

void CheckProjectModel(const import::ProjectModel& model, Diagrams diagrams) {
  using import::kTopLevelDiagram;
  Check(!model.diagrams.empty(), "the model has no top-level diagram");
  std::vector<std::size_t> owners(model.diagrams.size(), 0);
  for (import::NodeIndex index = 0; index < model.nodes.size(); ++index) {
    const import::Node& node = model.nodes[index];
    const std::string_view name = import::NameOf(model, index);
    // Added in 64 bits, so that a large firstField cannot wrap round to a small sum and pass.
    Check(std::uint64_t{node.firstField} + node.fieldCount <= model.fields.size(),
          "a node's fields lie outside the field list", name);
    if (node.components) {
      Check(*node.components < model.diagrams.size() && *node.components != kTopLevelDiagram,
            "a node opens to a diagram that does not exist", name);
      ++owners[*node.components];
    }
  }
  std::vector<std::size_t> listings(model.nodes.size(), 0);
  for (const import::Diagram& diagram : model.diagrams) {
    for (const import::NodeIndex node : diagram.nodes) {
      Check(node < model.nodes.size(), "a diagram lists a node that does not exist");
      ++listings[node];
    }
  }
  for (const import::Field& field : model.fields) {
    Check(field.name < model.fieldNames.size(), "a field's name does not exist");
  }
  if (diagrams == Diagrams::OwnedByOneNode) {
    for (std::size_t d = 1; d < owners.size(); ++d) {
      Check(owners[d] == 1, "a component diagram does not belong to exactly one node");
    }
    for (const std::size_t listed : listings) {
      Check(listed == 1, "a node is not listed by exactly one diagram");
    }
    // No walk is needed here: no node opens the top-level diagram and one node opens each other
    // diagram, so a path from the top cannot meet a diagram twice.
    return;
  }
  for (const std::size_t listed : listings) Check(listed >= 1, "a node is listed by no diagram");
  // Depth first through the diagrams, without recursion: a diagram met again
  // while it is still open on the path is a cycle.
  enum class Mark : std::uint8_t { New, Open, Done };
  std::vector<Mark> marks(model.diagrams.size(), Mark::New);
  struct Step {
    import::DiagramIndex diagram;
    std::size_t next = 0;
  };
  std::vector<Step> path{{kTopLevelDiagram}};
  marks[kTopLevelDiagram] = Mark::Open;
  while (!path.empty()) {
    // The push_back below may move the vector and invalidate this reference, so step.next is
    // advanced before it and step is not used after it.
    Step& step = path.back();
    const auto& nodes = model.diagrams[step.diagram].nodes;
    if (step.next == nodes.size()) {
      marks[step.diagram] = Mark::Done;
      path.pop_back();
      continue;
    }
    const std::optional<import::DiagramIndex> inner = model.nodes[nodes[step.next++]].components;
    if (!inner) continue;
    // Only an Open diagram is a cycle. A Done one is merely shared and is not walked again, which
    // keeps the walk linear.
    Check(marks[*inner] != Mark::Open, "a node opens a diagram on its own path");
    if (marks[*inner] == Mark::New) {
      marks[*inner] = Mark::Open;
      path.push_back({*inner});
    }
  }
}

void CheckMessageNamesTheFile(std::string_view message, const std::string& path) {
  Check(message.find(Quoted(path)) != std::string_view::npos,
        "the loader's message does not name the file", message);
}

}  // namespace crg::fuzz
