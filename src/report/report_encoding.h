// How the report's text is encoded: in the system's 8-bit encoding where it
// holds every character, in UTF-8 with a byte-order mark otherwise or when
// asked to. No character is ever lost to a code page.
#pragma once

#include <span>
#include <string_view>

#include "table/run_state.h"

namespace crg {

// The byte-order mark that starts a report in UTF-8: spreadsheet programs
// read the file as UTF-8 by it.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Whether the report of `run` is to be written in UTF-8 (after
// kUtf8ByteOrderMark) rather than in the system's 8-bit encoding, for
// run.Encoding and the texts of the records the report lists: `reported`, the
// records of run.Components that are not merged, by rising index. When
// ReportEncoding::Automatic turns to UTF-8, run.ReportNotice says so and names
// the first text the system's encoding cannot hold. With ReportEncoding::Local
// such a text is an Error that names it, the record and the encoding.
bool WritesUtf8(RunState& run, std::span<const RecordIndex> reported);

}  // namespace crg
