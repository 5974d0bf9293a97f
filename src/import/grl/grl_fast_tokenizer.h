// A tokenizer of JSON built for speed, for the project files that are valid.
#pragma once

namespace crg::import {
class ProjectFile;
}

namespace crg::import::grl {

class ProjectReader;

// Reads the JSON value in `file`, from where its reading stands, and hands
// `reader` the same events as the careful parser, in the same order, without
// recursion however deep the file nests. The file is read in large blocks,
// never held whole. At anything it does not take (any fault of the syntax, a
// text that is not well-formed UTF-8, a number too large for a double) it
// gives up and returns false, having handed on the events up to there; the
// careful parser then reads the file again and says what is wrong. It takes
// nothing that the careful parser refuses. Whatever `reader` throws (a value
// that breaks the format, a read error of the file) goes through.
bool ParseQuickly(ProjectFile& file, ProjectReader& reader);

}  // namespace crg::import::grl
