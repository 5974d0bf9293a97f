/*
 * Decides which reader takes a file, from its first bytes and in one case its name. FormatOf walks
 * the table kFormats in order and returns the first row whose claims test accepts the file, or the
 * last row if none does, so the order of the rows is part of the logic. A row carries a function
 * that gives a project or one that gives a drawing; for refused kinds the project function throws
 * a message saying what to do instead. The file dialog's filters are built from the same table, so
 * a new extension there reaches the dialog too.
 */
#include "import/formats.h"

#include <array>
#include <string>

#include "base/errors.h"
#include "import/drawio/drawio_reader.h"
#include "import/file_input.h"
#include "import/grl/grl_reader.h"
#include "import/vsdx/vsdx_reader.h"
#include "import/vsdx/zip_package.h"

namespace crg::import {
namespace {

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first character of a UTF-16 text that is not blank, from a head that
// starts with its byte-order mark; 0 when the head holds none.
char FirstUtf16Character(std::string_view head) {
  // The mark itself takes the first two bytes, so the scan starts at 2; a last byte without its
  // partner is ignored.
  const bool littleEndian = head.starts_with("\xFF\xFE");
  for (std::size_t at = 2; at + 1 < head.size(); at += 2) {
    const char low = littleEndian ? head[at] : head[at + 1];
    const char high = littleEndian ? head[at + 1] : head[at];
    // A nonzero high byte means a character beyond U+00FF, which is neither blank nor '<'; '?'
    // stands for any of these, as the caller only compares with '<'.
    if (high != '\0') return '?';
    if (!IsBlankByte(low)) return low;
  }
  return '\0';
}

bool StartsWithUtf16Mark(std::string_view head) {
  return head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF");
}

// Gives the extension with its dot, or nothing. A dot in a folder's name does not count:
// "plans.v2/site" has none, while "plans.v2/site.drawio" gives ".drawio". Both kinds of slash are
// taken as separators.
std::string_view ExtensionOf(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot);
}

// Being noreturn, it lets the functions below that end in it have no return statement. The text
// passed in continues the sentence after the quoted path.
[[noreturn]] void Refuse(const ProjectFile& file, const std::string& what) {
  throw Error("Project " + Quoted(file.path()) + " " + what);
}

ProjectModel ReadGrl(ProjectFile& file) { return LoadProjectFile(file); }

// Fills in the unpacking limit so that the function fits the table's slot for drawing readers.
Drawing ReadDrawio(ProjectFile& file, const ReadOptions& options) {
  return ReadDrawioDrawing(file, kMaxUnpackedBytes, options);
}

Drawing ReadVsdx(ProjectFile& file, const ReadOptions& options) {
  return ReadVsdxDrawing(file, options);
}

// Declared ahead because kFormats points to it while its body walks kFormats.
ProjectModel RefuseEmpty(ProjectFile& file);

ProjectModel RefuseOldVisio(ProjectFile& file) { throw Error(OldBinaryFormatMessage(file.path())); }

ProjectModel RefuseVisioXml(ProjectFile& file) {
  Refuse(file,
         "is a Visio XML drawing (.vdx), which cannot be read: open it in Visio and save it as a "
         ".vsdx drawing");
}

ProjectModel RefusePdf(ProjectFile& file) {
  Refuse(file,
         "is a PDF document, which cannot be read as a project: open the project or drawing "
         "it was made from");
}

ProjectModel RefuseUtf16(ProjectFile& file) {
  Refuse(file, "is UTF-16 text: a project file must be UTF-8 JSON (save it as UTF-8)");
}

// These lists feed the dialog patterns and the wording for empty files. They do not decide who
// claims a file: a .png without a drawing's content and a renamed .drawio are both judged by their
// bytes.
constexpr std::array<std::string_view, 1> kGrlExtensions{".grl"};
constexpr std::array<std::string_view, 4> kDrawioExtensions{".drawio", ".xml", ".svg", ".png"};
constexpr std::array<std::string_view, 2> kVsdxExtensions{".vsdx", ".vsdm"};

// Refused files are asked for first, then drawings by their first bytes; the
// .grl project last, as what is left.
const std::array<Format, 8> kFormats{{
    {"empty file",
     FormatKind::Refused,
     {},
     [](std::string_view head, std::string_view) { return head.empty(); },
     &RefuseEmpty,
     nullptr},
    {"old binary Visio drawing",
     FormatKind::Refused,
     {},
     [](std::string_view head, std::string_view) { return StartsLikeCompoundFile(head); },
     &RefuseOldVisio,
     nullptr},
    // Every zip is read as a Visio package, which says so where it is not one;
    // so is a file named as a Visio drawing that is no zip (the zip reader says why).
    {"Visio drawing", FormatKind::Drawing, kVsdxExtensions,
     [](std::string_view head, std::string_view path) {
       // The name counts here as well as the bytes, so this row must stay below the one for empty
       // files; otherwise an empty .vsdx would go to the zip reader.
       return StartsLikeZip(head) || NamedLikeVsdx(path);
     },
     nullptr, &ReadVsdx},
    {"PDF document",
     FormatKind::Refused,
     {},
     [](std::string_view head, std::string_view) { return head.starts_with("%PDF-"); },
     &RefusePdf,
     nullptr},
    {"Visio XML drawing",
     FormatKind::Refused,
     {},
     [](std::string_view head, std::string_view) {
       // The diagrams.net row accepts XML in general, so this narrower test has to come before it.
       // The root's name is found only if it lies within the head that the caller passed. Text
       // with a UTF-16 mark is left to later rows.
       return !StartsWithUtf16Mark(head) && StartsLikeDrawio(head) &&
              head.find("<VisioDocument") != std::string_view::npos;
     },
     &RefuseVisioXml,
     nullptr},
    // UTF-16 text that is no XML: JSON, with or without its byte-order mark.
    {"UTF-16 text",
     FormatKind::Refused,
     {},
     [](std::string_view head, std::string_view) {
       // With a mark, text whose first character is '<' is passed on as possible XML, and anything
       // else is refused, including a head of blanks alone, which gives 0. Without a mark, an
       // opening brace beside a zero byte gives UTF-16 JSON away.
       if (StartsWithUtf16Mark(head)) return FirstUtf16Character(head) != '<';
       return head.starts_with(std::string_view("{\0", 2)) ||
              head.starts_with(std::string_view("\0{", 2));
     },
     &RefuseUtf16,
     nullptr},
    {"diagrams.net drawing", FormatKind::Drawing, kDrawioExtensions,
     [](std::string_view head, std::string_view) { return StartsLikeDrawio(head); }, nullptr,
     &ReadDrawio},
    {"Gralto Project", FormatKind::Project, kGrlExtensions,
     [](std::string_view head, std::string_view) {
       // The UTF-8 mark can only stand at the very start, so it is removed before the blanks.
       if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
       while (!head.empty() && IsBlankByte(head.front())) head.remove_prefix(1);
       return head.starts_with('{');
     },
     &ReadGrl, nullptr},
}};

// Relies on the project row being the last in the table; a row added after it would become the
// fallback of FormatOf and the first filter's name.
const Format& GrlFormat() { return kFormats.back(); }

// An empty file is named by its extension where that is a drawing's.
ProjectModel RefuseEmpty(ProjectFile& file) {
  // An empty "plan.vsdx" is told "is empty (0 bytes): no Visio drawing is that short". An
  // extension that no drawing row lists, such as .grl, falls through to the JSON message at the
  // end.
  const std::string_view extension = ExtensionOf(file.path());
  for (const Format& format : kFormats) {
    if (format.kind != FormatKind::Drawing) continue;
    for (const std::string_view taken : format.extensions) {
      if (SameLetters(extension, taken)) {
        std::string what = "is empty (0 bytes): no ";
        what.append(format.name).append(" is that short");
        Refuse(file, what);
      }
    }
  }
  Refuse(file, "is not valid JSON: the file is empty");
}

std::string Patterns(const std::vector<std::string>& patterns) {
  std::string joined;
  for (const std::string& pattern : patterns) {
    if (!joined.empty()) joined += ';';
    joined += pattern;
  }
  return joined;
}

// Gathers the patterns of all rows of one kind in table order, then repeats them in the
// description, as in "Drawings (*.vsdx;*.vsdm;*.drawio;*.xml;*.svg;*.png)".
FileFilter FilterOf(std::string description, FormatKind kind) {
  FileFilter filter{std::move(description), {}};
  for (const Format& format : kFormats) {
    if (format.kind != kind) continue;
    for (const std::string_view extension : format.extensions) {
      std::string pattern = "*";
      filter.patterns.push_back(pattern.append(extension));
    }
  }
  filter.description.append(" (").append(Patterns(filter.patterns)).append(")");
  return filter;
}

}  // namespace

std::span<const Format> Formats() { return kFormats; }

// An empty head is taken to mean an empty file, so the caller must have read the start of the file
// before asking. The result refers into the static table and stays valid while the program runs.
const Format& FormatOf(std::string_view head, std::string_view path) {
  for (const Format& format : kFormats) {
    if (format.claims(head, path)) return format;
  }
  return GrlFormat();
}

std::vector<FileFilter> ProjectDialogFilters() {
  return {FilterOf(std::string(GrlFormat().name), FormatKind::Project),
          FilterOf("Drawings", FormatKind::Drawing),
          {"All files (*.*)", {"*.*"}}};
}

// Writes the filters as one line of description and pattern pairs, all parted by '|': "Gralto
// Project (*.grl)|*.grl|Drawings (...)|...|All files (*.*)|*.*". There is no '|' at either end.
std::string ProjectDialogFilterText() {
  std::string text;
  for (const FileFilter& filter : ProjectDialogFilters()) {
    if (!text.empty()) text += '|';
    text += filter.description + "|" + Patterns(filter.patterns);
  }
  return text;
}

}  // namespace crg::import
