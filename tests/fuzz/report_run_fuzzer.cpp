// The whole run, as the batch front end drives it, on fuzzed projects: the
// in-process application opens the project, the harvest walks it, the consolidation passes
// fold it and the report is written. On every input either
//  - the run ends with the report written, and the report reads back (RFC 4180,
//    comma separated) as the header and rows of six fields, each tree after an
//    empty line, and the totals of the top-level rows add up to the number of
//    top-level records the harvest made (the quantities of the top-level nodes,
//    counted here from the loaded model, independently of the harvest); or
//  - the run throws a crg::Error, or ends stopped by the Stop that the input
//    presses at one of its nodes, and the report folder holds the earlier
//    report, byte for byte, and nothing else.
// The input also chooses the separator; the written file is the report as
// formatted whole with it.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "fuzz_support.h"
#include "import/grl/grl_reader.h"
#include "inprocess/inprocess_application.h"
#include "report/report_file.h"
#include "run/report_run.h"
#include "table/run_state.h"

namespace {

namespace fs = std::filesystem;
using crg::automation::Variant;
using crg::fuzz::Check;

// Projects whose harvest would make more records than this are skipped: the
// merge pass compares every record with every later one, and a few quantities
// of 32767 would make one input run for minutes.
constexpr std::int64_t kRecordBudget = 20000;

// A host that presses Stop in the event pass `stopAt` (counted from 1; 0 or
// a pass that never comes: the run is not stopped).
class StoppingHost : public crg::RunHost {
 public:
  explicit StoppingHost(std::uint64_t stopAt) : stopAt_(stopAt) {}
  bool Running() const override { return running_; }
  void SetRunning(bool running) override { running_ = running; }
  void SetStatus(const std::string&) override {}
  void HandlePendingEvents() override {
    if (++passes_ == stopAt_) running_ = false;
  }
  bool Stopped() const { return stopAt_ != 0 && passes_ >= stopAt_; }

 private:
  bool running_ = false;
  std::uint64_t stopAt_;
  std::uint64_t passes_ = 0;
};

// What the input decides besides the project: where Stop is pressed, and the
// separator. Taken from a hash of the bytes, so that every input keeps its
// choice and the project stays the input as it is.
std::uint64_t HashOf(const std::uint8_t* data, std::size_t size) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001B3ull;
  return hash;
}

// ---- what the harvest must make of the model ------------------------------

// The text of a field value; nothing for a null value.
std::optional<std::string> TextOf(const Variant& value) {
  char buffer[64];
  switch (value.kind()) {
    case Variant::Kind::Empty:
      return std::string();
    case Variant::Kind::Text:
      return std::string(value.AsText());
    case Variant::Kind::Boolean:
      return std::string(value.AsBoolean() ? "True" : "False");
    case Variant::Kind::Int32: {
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.AsInt32()).ptr;
      return std::string(buffer, end);
    }
    case Variant::Kind::Double: {
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.AsDouble()).ptr;
      return std::string(buffer, end);
    }
    default:
      return std::nullopt;
  }
}

// Whether `text` is a plain decimal number: blanks around it, a sign, digits
// with at most one decimal point (at least one digit), an exponent.
bool IsDecimalNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::size_t i = 0;
  const auto digitsAt = [&] {
    std::size_t n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++n;
    return n;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = digitsAt();
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits += digitsAt();
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digitsAt() == 0) return false;
  }
  return i == text.size();
}

// The number of records a node makes, or nothing when its quantity cannot be
// stored (the run must then fail) or its value has no text.
std::optional<std::int64_t> RecordsOf(const crg::import::ProjectModel& model,
                                      crg::import::NodeIndex node) {
  const auto text = TextOf(crg::import::FieldValue(model, node, "Quantity"));
  if (!text) return std::nullopt;
  if (!IsDecimalNumber(*text)) return 1;
  const double rounded = std::nearbyint(std::strtod(text->c_str(), nullptr));  // halves to even
  if (!(rounded >= -32768 && rounded <= 32767)) return std::nullopt;
  return rounded < 1 ? 1 : static_cast<std::int64_t>(rounded);
}

struct Expectation {
  bool mustFail = false;
  std::int64_t topLevelRecords = 0;
  std::int64_t allRecordsAtMost = 0;
  std::uint64_t nodes = 0;  // of every diagram; each has one event pass at most
};

Expectation Expect(const crg::import::ProjectModel& model) {
  Expectation expect;
  const auto& top = model.diagrams[crg::import::kTopLevelDiagram].nodes;
  if (top.size() > 32767) expect.mustFail = true;
  for (const auto node : top) {
    const auto records = RecordsOf(model, node);
    if (!records) {
      expect.mustFail = true;
      continue;
    }
    expect.topLevelRecords += *records;
  }
  expect.nodes = model.nodes.size();
  for (crg::import::NodeIndex node = 0; node < model.nodes.size(); ++node) {
    expect.allRecordsAtMost += RecordsOf(model, node).value_or(1);
  }
  return expect;
}

// ---- reading the report back ----------------------------------------------

using Line = std::vector<std::string>;  // an empty line has no fields

// RFC 4180 with comma separators and CR LF line ends; every line must end.
std::vector<Line> ParseReport(std::string_view text) {
  std::vector<Line> lines;
  std::size_t i = 0;
  while (i < text.size()) {
    Line line;
    if (text.substr(i, 2) == "\r\n") {
      lines.push_back(line);
      i += 2;
      continue;
    }
    for (;;) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        for (++i;; ++i) {
          Check(i < text.size(), "a quoted field does not end", std::string(text));
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              ++i;
            } else {
              ++i;
              break;
            }
          } else {
            field += text[i];
          }
        }
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\r') {
          Check(text[i] != '"' && text[i] != '\n', "a bare quote or line feed in a field",
                std::string(text));
          field += text[i++];
        }
      }
      line.push_back(std::move(field));
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      Check(text.substr(i, 2) == "\r\n", "a line does not end with CR LF", std::string(text));
      i += 2;
      break;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// A quantity as the report writes it: plain decimal, 1 to 32767.
std::int64_t Quantity(const std::string& field, const std::string& report) {
  int value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  Check(error == std::errc() && end == field.data() + field.size() && !field.empty() &&
            field[0] != '0' && value >= 1 && value <= 32767,
        "a quantity is not a plain decimal from 1 to 32767", field + "\n" + report);
  return value;
}

void CheckReport(const std::string& report, const Expectation& expect) {
  const std::vector<Line> lines = ParseReport(report);
  Check(!lines.empty() && lines[0] == Line{"Name", "Manufacturer", "Vendor", "Model/Feature",
                                           "Configuration Quantity", "Total Quantity"},
        "the header line is wrong", report);
  std::int64_t topLevelTotal = 0;
  bool afterEmptyLine = false;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const Line& line = lines[n];
    if (line.empty()) {
      Check(!afterEmptyLine && n + 1 < lines.size(), "an empty line stands before no tree", report);
      afterEmptyLine = true;
      continue;
    }
    Check(line.size() == 6, "a line has not six fields", report);
    for (std::size_t field = 1; field <= 3; ++field) {
      Check(!crg::ReadAsFormula(line[field]), "a spreadsheet would run a field as a formula",
            line[field] + "\n" + report);
    }
    Check(n > 1 || afterEmptyLine, "the first row is not a tree's", report);
    const std::int64_t total = Quantity(line[5], report);
    if (afterEmptyLine) {
      Check(line[4].empty() && line[0].starts_with("   "),
            "a top-level row has a configuration quantity or no indentation", report);
      topLevelTotal += total;
    } else {
      Quantity(line[4], report);
      Check(line[0].starts_with("      "), "a component row is not indented two levels", report);
    }
    afterEmptyLine = false;
  }
  Check(topLevelTotal == expect.topLevelRecords,
        "the top-level totals do not add up to the top-level records",
        "totals " + std::to_string(topLevelTotal) + ", records " +
            std::to_string(expect.topLevelRecords) + "\n" + report);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool registered =
      (crg::inprocess::RegisterApplication({}, &crg::inprocess::MakeApplication), true);
  (void)registered;
  const fs::path& folder = crg::fuzz::ProcessFolder();
  const fs::path project = folder / "project.grl";
  const fs::path reports = folder / "reports";
  const fs::path report = reports / "report.csv";
  crg::fuzz::WriteFile(project, {reinterpret_cast<const char*>(data), size});
  fs::create_directories(reports);
  const std::string earlier = "earlier report\r\n";
  crg::fuzz::WriteFile(report, earlier);

  std::optional<Expectation> expect;
  try {
    expect = Expect(crg::import::LoadProjectFile(project.string()));
  } catch (const crg::Error&) {
    // The run must fail the same way, when OpenNetwork loads the file.
  }
  if (expect && expect->allRecordsAtMost > kRecordBudget) return 0;

  const std::uint64_t hash = HashOf(data, size);
  const bool tab = (hash & 1) != 0;
  // A node of the project, or one pass beyond the last (no Stop), or none.
  const std::uint64_t nodes = expect ? expect->nodes : 0;
  const std::uint64_t stopAt = (hash >> 1) % (nodes + 2);

  crg::RunState run;
  run.ProjectPath = project.native();
  run.OutputPath = report.native();
  run.Separator = tab ? "  " : ",";
  StoppingHost host(stopAt);
  try {
    const crg::RunEnd end = crg::RunReport(run, host);
    if (end == crg::RunEnd::Stopped) {
      Check(host.Stopped(), "a run that nobody stopped was stopped");
      Check(crg::fuzz::EntriesOf(reports) == "report.csv", "a stopped run left a file behind",
            crg::fuzz::EntriesOf(reports));
      Check(crg::fuzz::ReadFile(report) == earlier, "a stopped run changed the earlier report");
      return 0;
    }
    Check(!host.Stopped(), "a run that was stopped wrote its report");
    Check(expect.has_value(), "a project that does not load gave a report");
    Check(!expect->mustFail, "a quantity that does not fit 16 bits gave a report");
    Check(crg::fuzz::EntriesOf(reports) == "report.csv", "the report folder holds more",
          crg::fuzz::EntriesOf(reports));
    // The file is the report as formatted whole, for either separator; the
    // comma form of the same table is read back.
    const std::string written = crg::fuzz::ReadFile(report);
    Check(written == crg::FormatReport(run.Components, run.Separator),
          "the written report is not the formatted one", written);
    CheckReport(tab ? crg::FormatReport(run.Components, ",") : written, *expect);
    return 0;
  } catch (const crg::Error& e) {
    Check(*e.what() != '\0', "an error without a message");
    Check(crg::fuzz::EntriesOf(reports) == "report.csv", "a failed run left a file behind",
          crg::fuzz::EntriesOf(reports));
    Check(crg::fuzz::ReadFile(report) == earlier, "a failed run changed the earlier report");
    return 0;
  }
}
