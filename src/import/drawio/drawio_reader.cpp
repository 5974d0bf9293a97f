#include "import/drawio/drawio_reader.h"

#include <functional>
#include <pugixml.hpp>
#include <utility>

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

class DrawingReader {
 public:
  DrawingReader(ProjectFile& file, std::size_t maxBytes, const ReadOptions& options)
      : file_(file), path_(file.path()), maxBytes_(maxBytes), options_(options) {}

  Drawing Read() {
    std::string bytes = file_.ReadAll(kMaxDrawingBytes);
    if (bytes.starts_with(kPngSignature)) {
      const auto drawing = [&] {
        return Decoded([&] { return DrawingOfPng(bytes, maxBytes_); }, "the PNG image");
      };
      std::string xml = drawing();
      pugi::xml_document document;
      Parse(document, xml, drawing, "the drawing in the PNG image");
      ReadRoot(document.document_element(), false);
    } else {
      // UTF-16 is read into UTF-8 here, where a lone surrogate is an error
      // and a place in the text is a place in the file's characters.
      const auto text = [&] {
        std::string again = file_.ReadAgain(kMaxDrawingBytes);
        return StartsLikeUtf16(again) ? Utf8FromUtf16(again, path_) : again;
      };
      if (StartsLikeUtf16(bytes)) bytes = Utf8FromUtf16(bytes, path_);
      pugi::xml_document document;
      Parse(document, bytes, text, "");
      ReadRoot(document.document_element(), true);
    }
    if (drawing_.pages.empty()) {
      throw Error("Project " + Quoted(path_) +
                  ": the drawing has no pages (no \"diagram\" in its " + "\"mxfile\")");
    }
    drawing_.topLevelPages = options_.topLevelPages.empty()
                                 ? PagesNoLinkReaches(drawing_)
                                 : NamedPages(drawing_, options_.topLevelPages, path_);
    return std::move(drawing_);
  }

  // `text` parsed in place into `document`. `original` gives the text again
  // for the place of a syntax error, since parsing in place rewrites it.
  void Parse(pugi::xml_document& document, std::string& text,
             const std::function<std::string()>& original, const std::string& what) {
    const pugi::xml_parse_result result =
        document.load_buffer_inplace(text.data(), text.size(), kParseOptions);
    if (result) return;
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
  std::string Decoded(const Step& step, const std::string& subject) {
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
      std::string xml = drawing();
      pugi::xml_document document;
      Parse(document, xml, drawing, what);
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
    std::string unpacked = Decoded(
        [&] {
          const std::string packed = DecodeBase64(text);
          return DecodePercentEscapes(Inflate(packed, DeflateWrapping::Raw, maxBytes_));
        },
        subject);
    if (unpacked.size() > kMaxDrawingBytes - unpacked_) {
      throw Error("Project " + Quoted(path_) + ": " + subject +
                  " brings the unpacked pages over the limit of " +
                  std::to_string(kMaxDrawingBytes >> 20) + " MiB for one drawing");
    }
    unpacked_ += unpacked.size();
    return unpacked;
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
    const auto unpacked = [&] { return Unpacked(text, what + ": the compressed page"); };
    std::string xml = unpacked();
    pugi::xml_document document;
    Parse(document, xml, unpacked, what + ": the unpacked page");
    const pugi::xml_node model = document.document_element();
    if (std::string_view(model.name()) != "mxGraphModel") {
      throw Error("Project " + Quoted(path_) + ": " + what +
                  ": the unpacked page is not an \"mxGraphModel\" (its root element is <" +
                  model.name() + ">)");
    }
    ReadPage(model, id, name);
  }

  void ReadPage(pugi::xml_node model, const std::string& id, const std::string& name) {
    pages_.Read(model, id, name);
  }

  ProjectFile& file_;
  const std::string& path_;
  std::size_t maxBytes_;
  const ReadOptions& options_;
  std::size_t unpacked_ = 0;  // the bytes of every page unpacked so far
  Drawing drawing_;
  drawio::PageReader pages_{drawing_, path_, options_};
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