// The report file: a header line and one line per record that was not merged,
// each configuration tree introduced by an empty line.
#pragma once

#include <string>
#include <string_view>

#include "table/run_state.h"

namespace crg {

// Whether a spreadsheet would take `value` for a formula: it begins with =, +,
// -, @, a tab or a carriage return, and is no plain number (-48, +1.5, -2e3).
bool ReadAsFormula(std::string_view value);

// The report's text (UTF-8, lines ended by CR LF). Each Name is indented by
// three spaces per level of its record's Level. Fields are joined by
// `separator` as they are; a field that holds CR or LF, or with the comma
// separator a comma or a double quote, is written in double quotes with inner
// quotes doubled, so that every line still reads back as six fields. With
// FormulaValues::AsText, a text value that ReadAsFormula takes for a formula
// gets a ' before it (after a name's indentation, which spreadsheets may trim),
// so that spreadsheets show it as text.
std::string FormatReport(const ComponentTable& table, std::string_view separator,
                         FormulaValues formulas = FormulaValues::AsText);

// Writes the report of run.Components to run.OutputPath with run.Separator and
// run.Formulas, in the encoding that run.Encoding asks for (report_encoding.h:
// the system's 8-bit encoding, or UTF-8 with a byte-order mark, as
// run.ReportNotice then may say), streamed: the report is never whole in memory.
// The file is replaced only once the whole report has been written: on any
// failure, and when `checkStop` (called after every few thousand records and
// every megabyte, while a write waits, while the file is flushed to disk, and
// right before it is put in place) throws, the target is left as it was and
// no temporary file remains. A target written in place (see AtomicFile) keeps
// what was written. Throws an Error naming the path and the cause.
void WriteReport(RunState& run, const StopCheck& checkStop = {});

}  // namespace crg
