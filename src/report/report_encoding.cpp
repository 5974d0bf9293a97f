/*
 * Decides whether the report goes out in UTF-8 or in the system's 8-bit encoding. The reported
 * records are searched in order for the first text that this encoding cannot hold, and the search
 * stops there. What such a text leads to depends on the run's setting: an error, or UTF-8 with a
 * notice.
 */
#include "report/report_encoding.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "base/errors.h"
#include "report/local_encoding.h"

namespace crg {
namespace {

// A text of the report that the system's encoding cannot hold.
struct Misfit {
  RecordIndex record;
  const char* field;
  // A view into the table's texts, valid only while they stay unchanged.
  std::string_view text;
};

bool Ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<Misfit> FirstMisfit(const ComponentTable& table,
                                  std::span<const RecordIndex> reported) {
  for (const RecordIndex index : reported) {
    const RecordTexts& texts = table.Texts(index);
    const std::array<std::pair<const char*, std::string_view>, 4> fields = {{
        {"name", texts.Name},
        {"manufacturer", texts.Manufacturer},
        {"vendor", texts.Vendor},
        {"model/feature", texts.ModelFeature},
    }};
    for (const auto& [field, text] : fields) {
      // ASCII text skips the local check, which on Windows has to convert the whole text to UTF-16
      // first.
      if (!Ascii(text) && !FitsLocalEightBit(text)) return Misfit{index, field, text};
    }
  }
  return std::nullopt;
}

std::string Describe(const Misfit& misfit) {
  return "the " + std::string(misfit.field) + " " + Quoted(misfit.text) + " of record " +
         GroupedNumber(static_cast<std::uint64_t>(misfit.record));
}

}  // namespace

bool WritesUtf8(RunState& run, std::span<const RecordIndex> reported) {
  // Cleared before any return or throw, so that a notice from an earlier call does not linger.
  run.ReportNotice.clear();
  if (run.Encoding == ReportEncoding::Utf8) return true;
  const std::optional<Misfit> misfit = FirstMisfit(run.Components, reported);
  if (!misfit) return false;
  if (run.Encoding == ReportEncoding::Local) {
    throw Error("Cannot write the report " + Quoted(run.OutputPath) + " in " + LocalEightBitName() +
                ": it cannot hold " + Describe(*misfit));
  }
  run.ReportNotice = "The report " + Quoted(run.OutputPath) +
                     " is written in UTF-8 with a byte-order mark: " + LocalEightBitName() +
                     " cannot hold " + Describe(*misfit) + ".";
  return true;
}

}  // namespace crg
