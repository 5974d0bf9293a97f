// The run state that every stage of a report run shares, and what the stages
// need of the front end that runs them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "table/component_table.h"

namespace crg {

namespace automation {
class Object;
}  // namespace automation

// How the report writes a value that a spreadsheet would take for a formula
// (one that begins with =, +, -, @, a tab or a carriage return, and is no plain
// number such as -48).
enum class FormulaValues {
  // With a ' before it, so that spreadsheets show it as text.
  AsText,
  // As it is, for scripts that read the report.
  Raw,
};

// The report's text encoding.
enum class ReportEncoding {
  // The system's 8-bit encoding (the ANSI code page on Windows, UTF-8 on
  // Linux) when it holds every character of the report, which other programs
  // may rely on; otherwise UTF-8 with a byte-order mark, and the run says so
  // in ReportNotice.
  Automatic,
  // The system's 8-bit encoding; a character it cannot hold is an error.
  Local,
  // UTF-8 with a byte-order mark.
  Utf8,
};

// The two separators the report is written with: Comma, and Tab, which is
// two spaces, never a tab character.
inline constexpr char kCommaSeparator[] = ",";
inline constexpr char kTabSeparator[] = "  ";

// The run-wide values. One instance serves the one run of a program start.
struct RunState {
  std::string ProjectPath;  // UTF-8
  std::string OutputPath;   // UTF-8
  // kCommaSeparator or kTabSeparator.
  std::string Separator;
  FormulaValues Formulas = FormulaValues::AsText;
  ReportEncoding Encoding = ReportEncoding::Automatic;
  // What the user is to be told of a written report beyond its being written
  // (UTF-8 where the system's encoding could not hold it), or empty.
  std::string ReportNotice;
  // The diagramming application, once the harvest has created it.
  std::shared_ptr<automation::Object> DiagramApp;
  std::int16_t NestingDepth = 0;
  std::int16_t TopLevelTotal = 0;
  std::int16_t TopLevelDone = 0;
  ComponentTable Components;
  // Asked once the project is read: whether its names are taken as they are
  // read (a drawing, whose reader cuts copy numbers by the rule of drawings
  // and keeps model numbers whole) rather than losing every trailing
  // dash-number (NormalizeNames). Unset: they lose it.
  std::function<bool(const std::string& projectPath)> NamesAsRead;
};

// How a run ended: the report was written, or the user stopped it.
enum class RunEnd { ReportWritten, Stopped };

// Raised by a stop check that finds Running cleared, and caught by the report
// run, which then returns RunEnd::Stopped. It is no std::exception, so that no
// handler of errors takes a Stop for a fault.
struct StopRequested {};

// The stages whose stop checks ask Interrupted: those after the harvest, and
// the reading of the project by the in-process application.
enum class RunStage { Consolidating, Writing, Reading };

// Asked by the stages after the harvest at bounded intervals (every few
// thousand records, every megabyte written); throws StopRequested to end the
// run when the user has asked to stop. An empty one never stops a stage.
using StopCheck = std::function<void()>;

// How many records a pass over the table handles between two stop checks.
inline constexpr std::int64_t kRecordsPerCheck = 4096;
static_assert((kRecordsPerCheck & (kRecordsPerCheck - 1)) == 0);

// Whether the stop is to be looked at after the `done`-th record (counted
// from 1) of a pass: after every kRecordsPerCheck, found by one mask.
constexpr bool StopCheckDue(std::int64_t done) { return (done & (kRecordsPerCheck - 1)) == 0; }

// What the stages need of the front end: the Running flag, the status line, and
// a pass over pending user events. The window implements it, so does the batch
// front end, and tests use doubles.
class RunHost {
 public:
  virtual ~RunHost() = default;
  virtual bool Running() const = 0;
  virtual void SetRunning(bool running) = 0;
  virtual void SetStatus(const std::string& text) = 0;
  // Lets the user's pending clicks run; they may clear Running or change
  // OutputPath and Separator.
  virtual void HandlePendingEvents() = 0;
  // Whether the user has asked to stop by a way that needs no event pass (a
  // signal in a terminal). Asked by the stop checks of the stages after the
  // harvest, at bounded intervals, with the stage that asks. The window's Stop
  // is looked at during the harvest only: the window keeps this answer.
  virtual bool Interrupted(RunStage) const { return false; }
  // Told while the in-process application reads the project (not where the
  // diagramming application reads it): at least every megabyte read and between
  // the steps of a long parse, with the bytes read so far and the file's size
  // (0 where it is not known, as for a pipe). A window shows that it is
  // reading and lets pending clicks run, as in HandlePendingEvents. After each
  // call the reading stops, and the run ends as stopped, once Running is
  // cleared or Interrupted(RunStage::Reading) is true.
  virtual void ReadingProject(std::uint64_t /*bytesRead*/, std::uint64_t /*totalBytes*/) {}
};

}  // namespace crg
