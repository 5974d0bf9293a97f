// What the fuzz targets share: a folder of their own for the files that one
// input needs, and a check that ends the process loudly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "import/project_model.h"

namespace crg::fuzz {

// A folder that lives as long as the process, on a RAM disk where there is one
// (the report is synced to disk on every run, which a disk would make slow).
// It is removed when the process ends normally.
const std::filesystem::path& ProcessFolder();

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

// Names of the entries in `folder`, sorted.
std::string EntriesOf(const std::filesystem::path& folder);

// A property that every input must keep is broken: print it and abort, so that
// libFuzzer keeps the input and the replay test fails.
[[noreturn]] void Broken(std::string_view what, std::string_view detail = {});

inline void Check(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds) Broken(what, detail);
}

// Whether a component diagram belongs to one node (as a .grl project writes
// it) or may be shared by several (a drawing's page, linked from many shapes).
enum class Diagrams { OwnedByOneNode, MayBeShared };

// Every index of the flat model points inside it, every node is listed by a
// diagram, and no node opens a diagram on its own path (the walk ends). With
// OwnedByOneNode, every diagram but the top-level one belongs to exactly one
// node and every node is listed exactly once.
void CheckProjectModel(const import::ProjectModel& model, Diagrams diagrams);

// A loader's message names the file it was given.
void CheckMessageNamesTheFile(std::string_view message, const std::string& path);

}  // namespace crg::fuzz

// The entry point that libFuzzer calls with each input, and that the replay
// test calls with each corpus file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
