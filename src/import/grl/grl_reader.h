// The project file of the in-process application (.grl): UTF-8 JSON holding one
// network, its top-level diagram, and the component diagrams that nodes open
// to. docs/project-format.md describes the format for its users.
#pragma once

#include <string>

#include "import/project_model.h"

namespace crg::import {

class ProjectFile;

// Reads and checks a whole project file. Throws crg::Error with a message that
// names the file, the place and what is wrong:
//   Cannot open project "<path>": <reason of the system>
//   Cannot read project "<path>": <reason of the system>
//   Project "<path>" is not valid JSON: the file is empty
//   Project "<path>" is not valid JSON at line L, column C: <what is wrong>
//   Project "<path>": <JSON path>: <what is wrong>
// Lines and columns count from 1; a column counts characters (UTF-8 code
// points), not bytes. The JSON path reads like "diagram.nodes[3].values.Quantity"
// ("top level" for the file's outermost value; an odd field name is written
// values["a.b"]); in a very deeply nested project its middle is left out
// ("...").
//
// Numbers: an integer that fits 32 bits becomes a 32-bit integer, any other
// number a double. The file is never held in memory as a whole. A tokenizer
// built for speed reads it; a file that this tokenizer finds not to be valid
// JSON is read again by a careful parser, which names the place and the fault.
ProjectModel LoadProjectFile(const std::string& path);
// The same for a file opened once, read from where its reading stands.
ProjectModel LoadProjectFile(ProjectFile& file);

}  // namespace crg::import
