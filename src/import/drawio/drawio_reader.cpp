#include "import/drawio/drawio_reader.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "import/drawing/xml_memory.h"
#include "import/drawio/drawio_codec.h"
#include "import/drawio/drawio_page.h"
#include "import/drawio/drawio_style.h"
#include "import/file_input.h"

namespace crg::import {
namespace {

using drawio::IsBlank;
using drawio::Trimmed;

// Entities decoded, line ends normalized; attribute values keep their line
// ends, so that a label's lines stay apart.
constexpr unsigned kParseOptions = pugi::parse_default & ~pugi::parse_wconv_attribute;

constexpr std::string_view kPageEnd = "</diagram>";
constexpr std::string_view kRootEnd = "</mxfile>";

class DrawingReader {
 public:
  DrawingReader(ProjectFile& file, std::size_t maxBytes, const ReadOptions& options)
      : file_(file), path_(file.path()), maxBytes_(maxBytes), options_(options) {}

  Drawing Read() {
    if (ReadPagesApart()) {
      try {
        return Finished();
      } catch (const Error&) {
        // After a compressed page, told by the whole text's reading, which
        // keeps the pages' texts for the check below.
        if (fastlyUnpacked_.empty()) throw;
        Restart();
      }
    }
    try {
      ReadWhole();
      return Finished();
    } catch (const Error&) {
      // The drawing fails anyway; a page whose deflate stream the careful
      // decoder refuses, where the fast one took it, is where it fails first.
      for (const PackedText& packed : fastlyUnpacked_) {
        Decoded(
            [&] {
              CheckRawDeflate(DecodeBase64(packed.text), maxBytes_);
            },
            packed.subject);
      }
      throw;
    }
  }

  void ReadWhole() {
    bytes_ = file_.ReadAll(kMaxDrawingBytes);
    if (bytes_.starts_with(kPngSignature)) {
      const auto drawing = [&] {
        return Decoded([&] { return DrawingOfPng(bytes_, maxBytes_); }, "the PNG image");
      };
      embedded_ = drawing();
      pugi::xml_document document;
      Parse(document, embedded_, drawing, "the drawing in the PNG image");
      ReadRoot(document.document_element(), false);
    } else {
      // UTF-16 is read into UTF-8 here, where a lone surrogate is an error
      // and a place in the text is a place in the file's characters.
      const auto text = [&] {
        std::string again = file_.ReadAgain(kMaxDrawingBytes);
        return StartsLikeUtf16(again) ? Utf8FromUtf16(again, path_) : again;
      };
      if (StartsLikeUtf16(bytes_)) bytes_ = Utf8FromUtf16(bytes_, path_);
      pugi::xml_document document;
      Parse(document, bytes_, text, "");
      ReadRoot(document.document_element(), true);
    }
  }

  Drawing Finished() {
    if (drawing_.pages.empty()) {
      throw Error("Project " + Quoted(path_) +
                  ": the drawing has no pages (no \"diagram\" in its " + "\"mxfile\")");
    }
    drawing_.topLevelPages = options_.topLevelPages.empty()
                                 ? PagesNoLinkReaches(drawing_)
                                 : NamedPages(drawing_, options_.topLevelPages, path_);
    return std::move(drawing_);
  }

  // The pages of a plain drawing ("<mxfile><diagram>...</diagram>...
  // </mxfile>", nothing else between the pages, no comment, section or
  // instruction after the root's start) in a file that can be read again,
  // read as the file is, each page parsed on its own and read before the
  // next is: the text of one page is held at a time, and the tree of one
  // page, rather than those of the whole file. A page's text, from its start
  // tag to the end tag after it, parses on its own into what the whole text
  // gives in its place. False, with the drawing and the file as they were,
  // where the file is laid out otherwise or anything fails (a message, a
  // limit): the whole text is then read as one document, whose parse and
  // reading decide, exactly as ever.
  bool ReadPagesApart() {
    if (!file_.Seekable()) return false;
    const std::string_view head = file_.Head(kPngSignature.size());
    if (head.starts_with(kPngSignature) || StartsLikeUtf16(head)) return false;
    const bool apart = ReadPagesApartFromHead();
    if (!apart) Restart();
    return apart;
  }

  // The drawing and the file as they were before pages were read apart.
  void Restart() {
    drawing_ = Drawing();
    unpacked_ = 0;
    fastlyUnpacked_.clear();
    if (!file_.Rewind()) {
      throw Error("Cannot read project " + Quoted(path_) + ": it cannot be read again");
    }
  }

  bool ReadPagesApartFromHead() {
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::string text;  // the file from `dropped` on
    std::size_t dropped = 0;
    bool ended = false;
    // More of the file, once what is read and done with (before `done`) is
    // let go; false at the end of the file.
    const auto more = [&](std::size_t& done) {
      if (ended) return false;
      if (done > text.size() / 2) {
        text.erase(0, done);
        dropped += done;
        done = 0;
      }
      const std::size_t had = text.size();
      text.resize(had + kBlock);
      const std::size_t got = file_.Read(text.data() + had, kBlock);
      text.resize(had + got);
      ended = got == 0;
      return !ended && dropped + text.size() <= kMaxDrawingBytes;
    };
    // The root's start within the first block read.
    std::size_t at = 0;
    while (text.size() < kBlock && more(at)) {
    }
    const std::optional<std::size_t> first = RootOpened(text);
    if (!first || dropped + text.size() > kMaxDrawingBytes) return false;
    at = *first;
    const std::size_t baseMemory = XmlMemoryInUse();
    std::size_t treeMemory = 0;  // of every page parsed so far, added up
    std::size_t pages = 0;
    peakXmlMemory_ = 0;
    readingApart_ = true;
    pugi::xml_document document;
    std::size_t number = 0;
    bool apart = true;
    std::size_t searched = at;  // where to look on for the page's end
    while (apart) {
      bool markup = false;
      const std::size_t close = PageEndIn(text, searched, markup);
      if (markup) {
        apart = false;
        break;
      }
      if (close == std::string::npos) {
        // On from where an end tag may start that the next block ends.
        const std::size_t resume =
            std::max(at, text.size() - std::min(text.size(), kPageEnd.size()));
        const std::size_t before = at;
        apart = more(at);
        searched = resume - (before - at);
        continue;
      }
      const std::size_t end = close + kPageEnd.size();
      const pugi::xml_parse_result parsed =
          document.load_buffer_inplace(text.data() + at, end - at, kParseOptions);
      if (!parsed) {
        IsOverXmlMemoryCap(parsed);  // a refusal for the cap is the whole parse's to tell
        apart = false;
        break;
      }
      ++pages;
      treeMemory += XmlMemoryInUse() - baseMemory;
      if (treeMemory > kXmlMemoryCap) {  // the whole document decides, at once
        apart = false;
        break;
      }
      for (pugi::xml_node diagram : document.children("diagram")) {
        try {
          ReadDiagram(diagram, ++number);
        } catch (...) {  // the whole document's reading tells what fails first
          apart = false;
          break;
        }
        file_.ReportProgress();  // a stop is seen between pages
      }
      document.reset();
      if (!apart) break;
      at = end;
      // Blanks, then the next page or the root's end tag and blanks only.
      for (;;) {
        while (at < text.size() && IsBlank(text[at])) ++at;
        if (text.size() - at >= kRootEnd.size() || !more(at)) break;
      }
      if (StartsPage(std::string_view(text).substr(at))) {
        searched = at;
        continue;
      }
      if (!std::string_view(text).substr(at).starts_with(kRootEnd)) {
        apart = false;
        break;
      }
      at += kRootEnd.size();
      for (;;) {
        while (at < text.size() && IsBlank(text[at])) ++at;
        if (at < text.size() || !more(at)) break;
      }
      apart = at == text.size() && ended && dropped + text.size() <= kMaxDrawingBytes;
      break;
    }
    readingApart_ = false;
    // Held at once, the pages' trees take about what they took one by one (a
    // tree packs its nodes in blocks; a small page's nodes may fit inside
    // its document): where that might pass the cap with the largest page
    // unpacked beside it, the whole document decides.
    const std::size_t wholeTree = treeMemory + treeMemory / 20 + pages * 1024 + (1u << 20);
    return apart && wholeTree + peakXmlMemory_ <= kXmlMemoryCap;
  }

  // Where the first page starts, after the root's start tag ("<mxfile ...>"),
  // optionally after a UTF-8 byte-order mark, blanks and an XML declaration
  // that names no other encoding. Nothing where the text starts otherwise,
  // or the root's start does not parse as one "mxfile" element.
  static std::optional<std::size_t> RootOpened(const std::string& text) {
    std::string_view head = text;
    if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
    while (!head.empty() && IsBlank(head.front())) head.remove_prefix(1);
    if (head.starts_with("<?xml")) {
      const std::size_t end = head.find("?>");
      if (end == std::string_view::npos) return std::nullopt;
      const std::string declaration = LowerLetters(head.substr(0, end));
      const std::size_t encoding = declaration.find("encoding");
      if (encoding != std::string::npos &&
          declaration.find("utf-8", encoding) == std::string::npos) {
        return std::nullopt;
      }
      head.remove_prefix(end + 2);
      while (!head.empty() && IsBlank(head.front())) head.remove_prefix(1);
    }
    if (!head.starts_with("<mxfile")) return std::nullopt;
    std::size_t first = head.find("<diagram");
    while (first != std::string_view::npos && !StartsPage(head.substr(first))) {
      first = head.find("<diagram", first + 1);
    }
    if (first == std::string_view::npos || HoldsMarkup(head.substr(0, first))) return std::nullopt;
    std::string root(text.substr(0, text.size() - head.size() + first));
    root += kRootEnd;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_buffer_inplace(root.data(), root.size(), kParseOptions);
    if (!parsed) {
      IsOverXmlMemoryCap(parsed);  // a refusal for the cap is the whole parse's to tell
      return std::nullopt;
    }
    std::size_t elements = 0;
    for (pugi::xml_node node : document.children()) elements += node.type() == pugi::node_element;
    if (elements != 1 || std::string_view(document.document_element().name()) != "mxfile") {
      return std::nullopt;
    }
    return text.size() - head.size() + first;
  }

  static bool StartsPage(std::string_view text) {
    return text.starts_with("<diagram") && text.size() > 8 &&
           (IsBlank(text[8]) || text[8] == '>' || text[8] == '/');
  }

  // Where the first page end tag at or after `from` starts (npos where the
  // text holds none yet); `markup` tells whether a comment, a CDATA section,
  // a document type or a processing instruction came first.
  static std::size_t PageEndIn(std::string_view text, std::size_t from, bool& markup) {
    for (std::size_t at = text.find('<', from); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
      if (at + 1 == text.size()) break;  // told by the text read next
      const char next = text[at + 1];
      if (next == '!' || next == '?') {
        markup = true;
        return std::string_view::npos;
      }
      if (next == '/' && text.substr(at).starts_with(kPageEnd)) return at;
    }
    return std::string_view::npos;
  }

  // Whether the text holds a comment, a CDATA section, a document type or a
  // processing instruction ("<!", "<?").
  static bool HoldsMarkup(std::string_view text) {
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
      if (at + 1 < text.size() && (text[at + 1] == '!' || text[at + 1] == '?')) return true;
    }
    return false;
  }

  // `text` parsed in place into `document`. `original` gives the text again
  // for the place of a syntax error, since parsing in place rewrites it.
  void Parse(pugi::xml_document& document, std::string& text,
             const std::function<std::string()>& original, const std::string& what) {
    const pugi::xml_parse_result result =
        document.load_buffer_inplace(text.data(), text.size(), kParseOptions);
    if (result) {
      if (readingApart_) peakXmlMemory_ = std::max(peakXmlMemory_, XmlMemoryInUse());
      return;
    }
    if (IsOverXmlMemoryCap(result)) {
      throw Error("Project " + Quoted(path_) + ": " + (what.empty() ? "the drawing" : what) + " " +
                  XmlMemoryCapProblem());
    }
    std::string where;
    if (result.offset >= 0) {
      const TextPlace place = PlaceInText(original(), static_cast<std::size_t>(result.offset));
      where = " at line " + std::to_string(place.line) + ", column " + std::to_string(place.column);
    }
    throw Error("Project " + Quoted(path_) + (what.empty() ? " is" : ": " + what + " is") +
                " not well-formed XML" + where + ": " + result.description());
  }

  // The result of a decoding step, its DecodeError told as an Error about
  // `subject` ("page \"P\": the compressed page").
  template <typename Step>
  std::invoke_result_t<const Step&> Decoded(const Step& step, const std::string& subject) {
    try {
      return step();
    } catch (const DecodeError& error) {
      throw Error("Project " + Quoted(path_) + ": " + subject + " " + error.what());
    }
  }

  void ReadRoot(pugi::xml_node root, bool svgAllowed) {
    const std::string_view name = root.name();
    if (name == "mxfile") {
      std::size_t number = 0;
      for (pugi::xml_node diagram : root.children("diagram")) {
        ReadDiagram(diagram, ++number);
        file_.ReportProgress();  // a stop is seen between pages
      }
      return;
    }
    if (name == "mxGraphModel") {
      ReadPage(root, "", "Page-1");
      return;
    }
    if (name == "svg" && svgAllowed) {
      // The drawing as XML, or packed as a compressed page is.
      const std::string what = "the drawing in the SVG image";
      const std::string_view content = Trimmed(root.attribute("content").value());
      if (content.empty()) {
        throw Error("Project " + Quoted(path_) +
                    ": the SVG image holds no drawing (its root has no \"content\" attribute)");
      }
      if (content.starts_with('<') && content.size() > maxBytes_) {
        throw Error("Project " + Quoted(path_) + ": " + what + " is larger than " +
                    std::to_string(maxBytes_) + " bytes");
      }
      const auto drawing = [&] {
        return content.starts_with('<') ? std::string(content) : Unpacked(content, what);
      };
      embedded_ = drawing();
      pugi::xml_document document;
      Parse(document, embedded_, drawing, what);
      ReadRoot(document.document_element(), false);
      return;
    }
    throw Error("Project " + Quoted(path_) +
                " is not a diagrams.net drawing: its root element is <" + std::string(name) + ">");
  }

  // A compressed page's text unpacked: base64, raw deflate, %-escapes. All
  // pages together unpack to kMaxDrawingBytes at the most, as one file could
  // hold them.
  std::string Unpacked(std::string_view text, const std::string& subject) {
    std::string unpacked;
    UnpackInto(text, subject, unpacked);
    return unpacked;
  }

  // The same into `unpacked`, whose room is kept from page to page, as that
  // of the packed bytes is: a drawing's pages do not each fault in fresh
  // memory for their texts.
  void UnpackInto(std::string_view text, const std::string& subject, std::string& unpacked) {
    Decoded(
        [&] {
          DecodeBase64Into(text, packed_);
          inflater_.Unpack(packed_, maxBytes_, [&](std::string_view inflated) {
            fastlyUnpacked_.push_back({text, subject});
            DecodePercentEscapesInto(inflated, unpacked);
          });
        },
        subject);
    if (unpacked.size() > kMaxDrawingBytes - unpacked_) {
      throw Error("Project " + Quoted(path_) + ": " + subject +
                  " brings the unpacked pages over the limit of " +
                  std::to_string(kMaxDrawingBytes >> 20) + " MiB for one drawing");
    }
    unpacked_ += unpacked.size();
  }

  void ReadDiagram(pugi::xml_node diagram, std::size_t number) {
    const std::string id = diagram.attribute("id").value();
    std::string name = diagram.attribute("name").value();
    if (name.empty()) name = "Page-" + std::to_string(number);
    if (const pugi::xml_node model = diagram.child("mxGraphModel")) {
      ReadPage(model, id, name);
      return;
    }
    // Decided for each page by what it holds: the file's "compressed"
    // attribute can be wrong.
    const std::string_view text = Trimmed(diagram.child_value());
    if (text.empty()) {
      ReadPage(pugi::xml_node(), id, name);
      return;
    }
    const std::string what = "page " + Quoted(name);
    const std::string subject = what + ": the compressed page";
    const auto unpacked = [&] { return Unpacked(text, subject); };
    UnpackInto(text, subject, pageText_);
    pugi::xml_document document;
    Parse(document, pageText_, unpacked, what + ": the unpacked page");
    const pugi::xml_node model = document.document_element();
    if (std::string_view(model.name()) != "mxGraphModel") {
      throw Error("Project " + Quoted(path_) + ": " + what +
                  ": the unpacked page is not an \"mxGraphModel\" (its root element is <" +
                  model.name() + ">)");
    }
    ReadPage(model, id, name);
    // Only small room is kept: a large page's would outlast it.
    if (pageText_.capacity() > kMostRoomKept) std::string().swap(pageText_);
    if (packed_.capacity() > kMostRoomKept) std::string().swap(packed_);
  }

  void ReadPage(pugi::xml_node model, const std::string& id, const std::string& name) {
    AppendPart(drawing_, pages_.Read(model, id, name), path_);
  }

  ProjectFile& file_;
  const std::string& path_;
  std::size_t maxBytes_;
  const ReadOptions& options_;
  std::size_t unpacked_ = 0;  // the bytes of every page unpacked so far
  // While pages are read apart: the most memory that parsed XML took.
  bool readingApart_ = false;
  std::size_t peakXmlMemory_ = 0;
  // The file, and the drawing that a PNG or SVG image in it carries, read
  // whole: kept for the whole read, since the compressed pages' texts point
  // into them.
  std::string bytes_;
  std::string embedded_;
  // A compressed page's packed bytes and its text, the room of each kept
  // from page to page; the text is parsed in place and read before the next
  // page is unpacked.
  std::string packed_;
  std::string pageText_;
  // Each compressed text unpacked (see Inflate), with what it is called;
  // from pages read apart, whose texts are gone, only until the whole text
  // is read instead.
  struct PackedText {
    std::string_view text;
    std::string subject;
  };
  std::vector<PackedText> fastlyUnpacked_;
  RawInflater inflater_;
  Drawing drawing_;
  drawio::PageReader pages_{path_, options_};
};

}  // namespace

bool StartsLikeDrawio(std::string_view head) {
  if (head.starts_with(kPngSignature)) return true;
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  // UTF-16 text is XML too where JSON is not.
  if (StartsLikeUtf16(head)) return true;
  while (!head.empty() && IsBlank(head.front())) head.remove_prefix(1);
  return head.starts_with('<');
}

Drawing ReadDrawioDrawing(ProjectFile& file, std::size_t maxBytes, const ReadOptions& options) {
  return DrawingReader(file, maxBytes, options).Read();
}

Drawing ReadDrawioDrawing(const std::string& path, std::size_t maxBytes,
                          const ReadOptions& options) {
  ProjectFile file(path);
  return ReadDrawioDrawing(file, maxBytes, options);
}

}  // namespace crg::import