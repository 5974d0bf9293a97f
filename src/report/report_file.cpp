#include "report/report_file.h"

#include <array>
#include <charconv>
#include <span>
#include <vector>

#include "base/decimal_text.h"
#include "report/atomic_file.h"
#include "report/local_encoding.h"
#include "report/report_encoding.h"

namespace crg {
namespace {

constexpr std::array<std::string_view, 6> kHeader = {
    "Name", "Manufacturer", "Vendor", "Model/Feature", "Configuration Quantity", "Total Quantity"};

// How the fields of one report are written.
struct FieldStyle {
  bool commaSeparated;
  bool formulasAsText;
};

// Whether `field` holds a line break, or with the comma style a comma or a
// quote. One look at most bytes: letters, digits and most punctuation come
// after the comma; the few below it are looked at again.
bool NeedsQuotes(std::string_view field, FieldStyle style) {
  static_assert('\r' < ',' && '\n' < ',' && '"' < ',');
  for (const char c : field) {
    if (static_cast<unsigned char>(c) > ',') continue;
    if (c == '\r' || c == '\n' || (style.commaSeparated && (c == ',' || c == '"'))) return true;
  }
  return false;
}

// Appends one field, `indent` spaces and then `field`. Ordinary fields stand
// as they are; a field that would break the line apart is quoted, spaces
// included, with inner quotes doubled; a value a spreadsheet would take for a
// formula gets a ' before it when the style asks for it.
void AppendField(std::string& out, std::string_view field, FieldStyle style,
                 std::size_t indent = 0) {
  const bool needsQuotes = NeedsQuotes(field, style);
  const bool asText = style.formulasAsText && ReadAsFormula(field);
  if (!needsQuotes) {
    out.append(indent, ' ');
    if (asText) out += '\'';
    out += field;
    return;
  }
  out += '"';
  out.append(indent, ' ');
  if (asText) out += '\'';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendNumber(std::string& out, std::int16_t value) {
  char buffer[8];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

constexpr RecordIndex kRecordsPerPass = 4096;

// The records that the report lists, those not merged, by rising index; found
// in one pass that both the encoding and the lines then use.
std::vector<RecordIndex> ReportedRecords(const ComponentTable& table) {
  std::vector<RecordIndex> reported;
  table.ForEachRecord([&](RecordIndex index, const ComponentRecord& record) {
    if (!record.Merged) reported.push_back(index);
  });
  return reported;
}

// Formats the lines of the `reported` records into `out`, handing it to
// `pass(out)` after every few thousand lines and whenever it holds a
// megabyte, always at a line's end, and once more at the end. `pass` may take
// the text out of `out`.
template <typename Pass>
void Format(const ComponentTable& table, std::span<const RecordIndex> reported,
            std::string_view separator, FormulaValues formulas, std::string& out, Pass&& pass) {
  constexpr std::size_t kBytesPerPass = std::size_t{1} << 20;
  const FieldStyle style{separator == ",", formulas == FormulaValues::AsText};
  for (std::size_t i = 0; i < kHeader.size(); ++i) {
    if (i > 0) out += separator;
    out += kHeader[i];
  }
  out += "\r\n";
  RecordIndex lines = 0;
  for (const RecordIndex index : reported) {
    const ComponentRecord& record = table[index];
    const RecordTexts& texts = table.TextsAt(record.Texts);
    const bool topLevel = record.Parent == kNoRecord;
    if (topLevel) out += "\r\n";  // each configuration tree starts after an empty line
    AppendField(out, texts.Name, style, 3 * static_cast<std::size_t>(record.Level));
    out += separator;
    AppendField(out, texts.Manufacturer, style);
    out += separator;
    AppendField(out, texts.Vendor, style);
    out += separator;
    AppendField(out, texts.ModelFeature, style);
    out += separator;
    // A top-level row leaves its configuration quantity empty.
    if (!topLevel) AppendNumber(out, record.ConfigurationQuantity);
    out += separator;
    AppendNumber(out, record.TotalQuantity);
    out += "\r\n";
    if (++lines % kRecordsPerPass == 0 || out.size() >= kBytesPerPass) pass(out);
  }
  pass(out);
}

}  // namespace

bool ReadAsFormula(std::string_view value) {
  if (value.empty()) return false;
  switch (value.front()) {
    case '=':
    case '@':
    case '\t':
    case '\r':
      return true;
    case '+':
    case '-':
      return !ParseDecimal(value).has_value();
    default:
      return false;
  }
}

std::string FormatReport(const ComponentTable& table, std::string_view separator,
                         FormulaValues formulas) {
  std::string out;
  Format(table, ReportedRecords(table), separator, formulas, out, [](const std::string&) {});
  return out;
}

void WriteReport(RunState& run, const StopCheck& checkStop) {
  const std::vector<RecordIndex> reported = ReportedRecords(run.Components);
  const bool utf8 = WritesUtf8(run, reported);
  AtomicFile file(run.OutputPath, checkStop);
  if (utf8) file.Write(kUtf8ByteOrderMark);
  std::string out;
  Format(run.Components, reported, run.Separator, run.Formulas, out, [&](std::string& text) {
    if (utf8) {
      file.Write(text);
    } else {
      file.Write(ToLocalEightBit(text));
    }
    text.clear();
    if (checkStop) checkStop();
  });
  file.Commit();
}

}  // namespace crg
