// Small project files written by tests, for the in-process application to open.
#pragma once

#include <string>

#include "support/test_support.h"

namespace crg::testing {

// A project whose top-level diagram holds `diagram`, e.g. R"({"nodes": []})".
inline std::string ProjectWithDiagram(const std::string& diagram) {
  return R"({"format": "gralto-project", "version": 1, "diagram": )" + diagram + "}";
}

// Writes `text` to `name` in `dir` and returns the file's path.
inline std::string WriteProject(const ScratchDir& dir, const std::string& text,
                                const std::string& name = "project.grl") {
  const auto path = dir / name;
  WriteFileBytes(path, text);
  return path.string();
}

}  // namespace crg::testing
