#include "report/report_file.h"

#include <array>
#include <charconv>

#include "report/atomic_file.h"
#include "report/local_encoding.h"

namespace crg {
namespace {

constexpr std::array<std::string_view, 6> kHeader = {
    "Name", "Manufacturer", "Vendor", "Model/Feature", "Configuration Quantity", "Total Quantity"};

// Appends one field. Ordinary fields stand as they are; a field that would
// break the line apart is quoted, with inner quotes doubled.
void AppendField(std::string& out, std::string_view field, bool commaSeparated) {
  const bool needsQuotes =
      field.find_first_of(commaSeparated ? "\r\n,\"" : "\r\n") != std::string_view::npos;
  if (!needsQuotes) {
    out += field;
    return;
  }
  out += '"';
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

}  // namespace

std::string FormatReport(const ComponentTable& table, std::string_view separator) {
  const bool comma = separator == ",";
  std::string out;
  for (std::size_t i = 0; i < kHeader.size(); ++i) {
    if (i > 0) out += separator;
    out += kHeader[i];
  }
  out += "\r\n";
  for (RecordIndex index = 1; index <= table.RecordCount(); ++index) {
    const ComponentRecord& record = table[index];
    if (record.Merged) continue;
    const bool topLevel = record.Parent == kNoRecord;
    if (topLevel) out += "\r\n";  // each configuration tree starts after an empty line
    AppendField(out, record.Name, comma);
    out += separator;
    AppendField(out, record.Manufacturer, comma);
    out += separator;
    AppendField(out, record.Vendor, comma);
    out += separator;
    AppendField(out, record.ModelFeature, comma);
    out += separator;
    // A top-level row leaves its configuration quantity empty.
    if (!topLevel) AppendNumber(out, record.ConfigurationQuantity);
    out += separator;
    AppendNumber(out, record.TotalQuantity);
    out += "\r\n";
  }
  return out;
}

void WriteReport(const RunState& run) {
  WriteFileAtomically(run.OutputPath, ToLocalEightBit(FormatReport(run.Components, run.Separator)));
}

}  // namespace crg
