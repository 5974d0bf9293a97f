/*
 * Turns a project model into the bytes of a diagrams.net file and writes them out. Writer::File
 * works through a list of pages that grows as it goes: AppendNode either nests a node's components
 * in its own vertex or queues their diagram as a further page. Ids, the page list and the random
 * generator are shared by all of Writer's methods, so one Writer makes one file. The finished XML
 * is then returned as it is, put in an SVG attribute or carried in a PNG text chunk; the free
 * functions at the top supply the packing layers for that and for compressed pages.
 */
#include "support/drawio_writer.h"

#include <zlib.h>

#include <array>
#include <fstream>
#include <pugixml.hpp>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace crg::testing {

// Works on bytes, not characters, so a UTF-8 character gives one escape per byte: "é" (C3 A9)
// becomes "%C3%A9".
std::string PercentEscaped(std::string_view text) {
  constexpr std::string_view kKept = "-_.!~*'()";
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Plain char may be signed; without the cast a byte of 0x80 or more could shift to a negative
    // index into kHex.
    const auto byte = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        kKept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::string RawDeflate(std::string_view data) {
  z_stream stream{};
  // Negative window bits ask zlib for a raw stream, with a 32 KB window and neither zlib header
  // nor checksum.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound gives the worst-case size, which lets the single deflate call with Z_FINISH below
  // complete without a loop.
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Checked after deflateEnd, so that zlib's state is freed on the failing path too.
  if (status != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

// Packs three bytes into 24 bits and reads them back as four 6-bit digits. A short last group is
// filled with zero bits, and the digits that hold no input become '='. For "M" (0x4D) count is 1
// and group 0x4D0000: digits 19 and 16 give "TQ", then "==".
std::string Base64(std::string_view bytes) {
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = 0;
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    for (std::size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= count ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  return out;
}

std::string PackedPage(std::string_view xml) { return Base64(RawDeflate(PercentEscaped(xml))); }

// The length is written high byte first and counts the data alone, while the checksum covers type
// and data. 13 bytes of data start the chunk with 00 00 00 0D.
std::string PngChunk(std::string_view type, std::string_view data) {
  std::string chunk;
  for (int shift = 24; shift >= 0; shift -= 8) {
    chunk += static_cast<char>((data.size() >> shift) & 0xFF);
  }
  const std::string body = std::string(type) + std::string(data);
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  chunk += body;
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((crc >> shift) & 0xFF);
  return chunk;
}

std::string Png(std::string_view chunks) {
  // The length is given because the literal holds zero bytes, at the first of which a plain
  // conversion would stop.
  const std::string header{"\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13};  // 1 x 1, RGB
  // One row of the image: its filter byte, then the three colour bytes of the single pixel.
  std::string pixels(1 + 3, '\0');
  uLongf packedSize = compressBound(static_cast<uLong>(pixels.size()));
  std::string packed(packedSize, '\0');
  // packedSize goes in as the room available and comes back as the bytes used, to which the buffer
  // is then cut.
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
           reinterpret_cast<const Bytef*>(pixels.data()), static_cast<uLong>(pixels.size()));
  packed.resize(packedSize);
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + std::string(chunks) +
         PngChunk("IDAT", packed) + PngChunk("IEND", "");
}

std::string PngCarrying(std::string_view xml) {
  // A text chunk is a keyword, a zero byte and the text. Escaping leaves the XML in plain ASCII
  // with no zero byte of its own.
  return Png(PngChunk("tEXt", "mxfile" + std::string(1, '\0') + PercentEscaped(xml)));
}

namespace {

using import::DiagramIndex;
using import::NodeIndex;
using import::ProjectModel;

std::string XmlText(const pugi::xml_node& node) {
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

bool LabelKeeps(const std::string& name) {
  // Comes first because front() and back() need a character to read.
  if (name.empty()) return true;
  if (name.front() == ' ' || name.back() == ' ') return false;
  if (name.find("  ") != std::string::npos) return false;
  // The no-break space takes two bytes in UTF-8, so it is searched for as a string and not in the
  // set of single characters.
  return name.find_first_of("\t\r\n\f") == std::string::npos &&
         name.find("\u00A0") == std::string::npos;
}

class Writer {
 public:
  // Keeps a reference to the model, which must outlive the writer. With one seed and one standard
  // library the noise falls in the same places on each run.
  Writer(const ProjectModel& model, DrawioLayout layout)
      : model_(model), layout_(layout), random_(layout.noiseSeed) {}

  std::string File() {
    pugi::xml_document file;
    pugi::xml_node mxfile = file.append_child("mxfile");
    mxfile.append_attribute("host") = "crg-tests";
    pageDiagrams_.push_back(import::kTopLevelDiagram);
    // Depth 0 for the top page makes its nodes 1 deep, as linkedPageDepth counts them.
    pageDepths_.push_back(0);
    // Pages are added while earlier ones are written.
    for (std::size_t page = 0; page < pageDiagrams_.size(); ++page) {
      pugi::xml_document content;
      pugi::xml_node root = content.append_child("mxGraphModel").append_child("root");
      // Cell "0" is the root and cell "1" the layer on which the page's nodes lie. NewId puts a
      // 'c' before its numbers, so it cannot repeat either id.
      root.append_child("mxCell").append_attribute("id") = "0";
      pugi::xml_node layer = root.append_child("mxCell");
      layer.append_attribute("id") = "1";
      layer.append_attribute("parent") = "0";
      // This list belongs to the constant model, so the growth of pageDiagrams_ inside AppendNode
      // does not disturb the loop.
      for (const NodeIndex node : model_.diagrams[pageDiagrams_[page]].nodes) {
        AppendNode(root, node, "1", pageDepths_[page] + 1);
      }
      if (Noise(3)) AppendHiddenLayer(root);

      pugi::xml_node diagram = mxfile.append_child("diagram");
      // Ids follow the position in pageDiagrams_, which is how AppendNode can link to a page
      // before it is written.
      diagram.append_attribute("id") = PageId(page).c_str();
      diagram.append_attribute("name") = ("Page " + std::to_string(page + 1)).c_str();
      if (layout_.compressed) {
        diagram.text() = PackedPage(XmlText(content.first_child())).c_str();
      } else {
        diagram.append_copy(content.first_child());
      }
    }
    const std::string xml = XmlText(file.first_child());
    switch (layout_.form) {
      case DrawioLayout::Form::Drawio:
        return xml;
      case DrawioLayout::Form::Svg: {
        pugi::xml_document svg;
        pugi::xml_node image = svg.append_child("svg");
        image.append_attribute("xmlns") = "http://www.w3.org/2000/svg";
        // pugixml escapes the markup when it prints the attribute, so the whole file fits in one
        // attribute value.
        image.append_attribute("content") = xml.c_str();
        image.append_child("rect").append_attribute("width") = "10";
        return XmlText(image);
      }
      case DrawioLayout::Form::Png:
        return PngCarrying(xml);
    }
    // Reached only if form holds a value that is none of the enumerators.
    return xml;
  }

 private:
  static std::string PageId(std::size_t page) { return "page-" + std::to_string(page + 1); }

  // True about once in `oneIn` calls. Each call with a seed draws from the shared generator, so
  // adding, removing or moving a call shifts the noise that follows it.
  bool Noise(int oneIn) {
    return layout_.noiseSeed != 0 && std::uniform_int_distribution<int>(1, oneIn)(random_) == 1;
  }

  std::string NewId() {
    std::string id = std::to_string(++cellId_);
    id.insert(id.begin(), 'c');
    return id;
  }

  static pugi::xml_node Vertex(pugi::xml_node cell, const std::string& parent, const char* style) {
    cell.append_attribute("style") = style;
    cell.append_attribute("vertex") = "1";
    cell.append_attribute("parent") = parent.c_str();
    return cell;
  }

  // Writes one node and, for a container, its components by recursion. `parent` is a copy: a frame
  // put around this node also takes in its edge and text noise, while its siblings keep the parent
  // they were given.
  void AppendNode(pugi::xml_node root, NodeIndex node, std::string parent, int depth) {
    if (Noise(4)) {  // a plain frame, which its node looks through
      const std::string frame = NewId();
      pugi::xml_node cell = root.append_child("mxCell");
      cell.append_attribute("id") = frame.c_str();
      cell.append_attribute("value") = "Frame";
      Vertex(cell, parent, "rounded=0;whiteSpace=wrap;html=1;");
      parent = frame;
    }
    const import::Node& entry = model_.nodes[node];
    const std::string name(import::NameOf(model_, node));
    if (!LabelKeeps(name)) {
      throw std::runtime_error("a drawing's label cannot keep the name \"" + name + "\"");
    }
    // An empty component diagram counts as none, so it yields neither a page nor a container.
    const bool hasComponents =
        entry.components && !model_.diagrams[*entry.components].nodes.empty();
    // With linkedPageDepth 1, a node 1 deep links to a page, and its components, 2 deep, become
    // containers if they have components themselves. With 0 no node links.
    const bool asPage = hasComponents && depth <= layout_.linkedPageDepth;
    const bool asContainer = hasComponents && !asPage;

    const std::string id = NewId();
    pugi::xml_node wrapper = root.append_child(asPage ? "UserObject" : "object");
    wrapper.append_attribute("id") = id.c_str();
    wrapper.append_attribute("label") = name.c_str();
    bool anyField = false;
    for (const import::Field& field : import::FieldsOf(model_, node)) {
      std::string_view fieldName = model_.fieldNames[field.name];
      if (fieldName == "Model/Feature") fieldName = "Model";
      // Other fields are passed over before their values are looked at, so one that is not a text
      // does no harm there.
      if (fieldName != "Manufacturer" && fieldName != "Vendor" && fieldName != "Model" &&
          fieldName != "Quantity") {
        continue;
      }
      const automation::Variant value = model_.ValueOf(field.value);
      if (!value.is(automation::Variant::Kind::Text)) {
        throw std::runtime_error("a drawing gives fields as texts only: " + std::string(fieldName));
      }
      wrapper.append_attribute(std::string(fieldName).c_str()) = std::string(value.AsText()).c_str();
      anyField = true;
    }
    // A field makes the vertex a node; an empty quantity reads as a missing one.
    if (!anyField) wrapper.append_attribute("Quantity") = "";
    if (asPage) {
      // Both lists are extended before the link is made, since the new page's id comes from its
      // index, size() - 1. The loop in File reaches the page later.
      pageDiagrams_.push_back(*entry.components);
      pageDepths_.push_back(depth);
      wrapper.append_attribute("link") =
          ("data:page/id," + PageId(pageDiagrams_.size() - 1)).c_str();
    }
    Vertex(wrapper.append_child("mxCell"), parent, asContainer ? "container=1;" : "rounded=1;");
    if (asContainer) {
      for (const NodeIndex child : model_.diagrams[*entry.components].nodes) {
        // The children name the wrapper's id as their parent, and lie one deeper, just as they
        // would on a linked page.
        AppendNode(root, child, id, depth + 1);
      }
    }
    if (Noise(4)) AppendEdge(root, parent, id);
    if (Noise(6)) {
      pugi::xml_node text = root.append_child("mxCell");
      text.append_attribute("id") = NewId().c_str();
      text.append_attribute("value") = "Note";
      Vertex(text, parent, "text;html=1;");
    }
  }

  // An edge from `source`, with data, and a label with data: neither is a node.
  void AppendEdge(pugi::xml_node root, const std::string& parent, const std::string& source) {
    const std::string id = NewId();
    pugi::xml_node edge = root.append_child("object");
    edge.append_attribute("id") = id.c_str();
    edge.append_attribute("label") = "Cable";
    edge.append_attribute("Model") = "CAT6";
    edge.append_attribute("Quantity") = "2";
    pugi::xml_node cell = edge.append_child("mxCell");
    cell.append_attribute("edge") = "1";
    cell.append_attribute("parent") = parent.c_str();
    cell.append_attribute("source") = source.c_str();
    pugi::xml_node label = root.append_child("object");
    label.append_attribute("id") = NewId().c_str();
    label.append_attribute("label") = "10G";
    label.append_attribute("Model") = "SFP";
    // The label is a vertex whose parent is the edge itself, not the layer.
    Vertex(label.append_child("mxCell"), id, "edgeLabel;shape=mxgraph.cisco.misc.label;");
  }

  // The layer hangs from root cell "0" beside layer "1" and is marked invisible. Its vertex has a
  // Model, as a real node would, so that only the hidden layer sets it apart.
  void AppendHiddenLayer(pugi::xml_node root) {
    const std::string layer = NewId();
    pugi::xml_node cell = root.append_child("mxCell");
    cell.append_attribute("id") = layer.c_str();
    cell.append_attribute("parent") = "0";
    cell.append_attribute("visible") = "0";
    pugi::xml_node hidden = root.append_child("object");
    hidden.append_attribute("id") = NewId().c_str();
    hidden.append_attribute("label") = "Planned switch";
    hidden.append_attribute("Model") = "SW-PLAN";
    Vertex(hidden.append_child("mxCell"), layer, "shape=mxgraph.cisco.switches.workgroup_switch;");
  }

  const ProjectModel& model_;
  DrawioLayout layout_;
  std::mt19937 random_;
  // Entry i here and in pageDepths_ describes page i, so the two must grow together.
  std::vector<DiagramIndex> pageDiagrams_;  // the diagram each page shows
  std::vector<int> pageDepths_;             // the depth of the node that opens to it
  std::uint64_t cellId_ = 1;
};

}  // namespace

void WriteProjectAsDrawio(const ProjectModel& model, const std::filesystem::path& path,
                          DrawioLayout layout) {
  // The drawing is built in full before the file is opened, so a name or field that cannot be
  // written throws without touching `path`.
  const std::string bytes = Writer(model, layout).File();
  // Binary mode keeps line-end translation from altering PNG bytes.
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush brings out buffered write errors, and a failed open shows here as well.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace crg::testing
