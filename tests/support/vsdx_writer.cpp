/*
 * Turns a project model into the XML parts of a Visio package and zips them. Writer::Package
 * treats pages as a growing work list: AppendShape writes a node with its component diagram nested
 * as a group, or queues that diagram as a further page and links to it. On the way it gathers the
 * distinct value rows for masters in masterValues_, so the masters are written after the last page
 * is done. Page and master numbers come from positions in these vectors, so their order must not
 * change in between.
 */
#include "support/vsdx_writer.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/zip_writer.h"

namespace crg::testing {
namespace {

using import::DiagramIndex;
using import::NodeIndex;
using import::ProjectModel;

constexpr std::string_view kVisio = "http://schemas.microsoft.com/visio/2010/relationships/";
constexpr std::string_view kPackage =
    "http://schemas.openxmlformats.org/package/2006/relationships";

void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

std::string Relationship(int id, std::string_view type, std::string_view target) {
  return "<Relationship Id=\"rId" + std::to_string(id) + "\" Type=\"" + std::string(kVisio) +
         std::string(type) + "\" Target=\"" + std::string(target) + "\"/>";
}

std::string Relationships(const std::string& inside) {
  return "<Relationships xmlns=\"" + std::string(kPackage) + "\">" + inside + "</Relationships>";
}

class Writer {
 public:
  Writer(const ProjectModel& model, VsdxLayout layout) : model_(model), layout_(layout) {}

  std::vector<ZipEntry> Package() {
    pageDiagrams_.push_back(import::kTopLevelDiagram);
    pageDepths_.push_back(0);
    // Pages are added while earlier ones are written.
    for (std::size_t page = 0; page < pageDiagrams_.size(); ++page) {
      std::string xml = "<PageContents><Shapes>";
      if (layout_.shapesThatDoNotCount) {
        xml += "<Shape ID=\"" + std::to_string(++shapeId_) +
               "\" Master=\"2\"><Section N=\"Property\"><Row N=\"Manufacturer\"><Cell "
               "N=\"Value\" V=\"Cable Co\"/></Row></Section><Text>uplink</Text></Shape>";
      }
      for (const NodeIndex node : model_.diagrams[pageDiagrams_[page]].nodes) {
        // pageDepths_ holds 0 for the top page, so its nodes are 1 deep. With linkedPageDepth 2, a
        // node 1 deep opens a page whose nodes are 2 deep and may open pages too; the nodes on
        // those are 3 deep and nest their components.
        AppendShape(xml, node, pageDepths_[page] + 1);
      }
      if (layout_.shapesThatDoNotCount) {
        xml += "<Shape ID=\"" + std::to_string(++shapeId_) + "\"><Text>Note</Text></Shape>";
      }
      pages_.push_back({"visio/pages/page" + std::to_string(page + 1) + ".xml",
                        xml + "</Shapes></PageContents>"});
    }
    std::vector<ZipEntry> entries = {
        {"_rels/.rels", Relationships(Relationship(1, "document", "visio/document.xml"))},
        {"visio/document.xml", "<VisioDocument/>"},
        {"visio/_rels/document.xml.rels",
         Relationships(Relationship(1, "masters", "masters/masters.xml") +
                       Relationship(2, "pages", "pages/pages.xml"))},
    };
    // Master 1: a device without data; 2: a connector; then one per
    // combination of values where the masters hold them.
    std::string masters = "<Masters>";
    std::string masterRels;
    // One id serves as master ID, relationship id and part number, so that the list, its
    // relationships and the file agree: id 3 gives rId3 and master3.xml.
    const auto addMaster = [&](std::size_t id, const std::string& name, const std::string& inside) {
      const std::string number = std::to_string(id);
      masters += "<Master ID=\"" + number + "\" NameU=\"" + name + "\"><Rel r:id=\"rId" + number +
                 "\"/></Master>";
      masterRels += Relationship(static_cast<int>(id), "master", "master" + number + ".xml");
      entries.push_back({"visio/masters/master" + number + ".xml",
                         "<MasterContents><Shapes><Shape ID=\"5\" Type=\"Shape\">" + inside +
                             "</Shape></Shapes></MasterContents>"});
    };
    addMaster(1, "Device", "");
    addMaster(2, "Dynamic connector", "<Cell N=\"BeginX\" V=\"0\"/>");
    for (std::size_t i = 0; i < masterValues_.size(); ++i) {
      addMaster(i + 3, "Device." + std::to_string(i + 3), masterValues_[i]);
    }
    entries.push_back({"visio/masters/masters.xml", masters + "</Masters>"});
    entries.push_back({"visio/masters/_rels/masters.xml.rels", Relationships(masterRels)});
    std::string list = "<Pages>";
    std::string rels;
    for (std::size_t page = 0; page < pages_.size(); ++page) {
      const std::string number = std::to_string(page + 1);
      list += "<Page ID=\"" + number + "\" NameU=\"P" + number + "\"><Rel r:id=\"rId" + number +
              "\"/></Page>";
      rels += Relationship(static_cast<int>(page + 1), "page", "page" + number + ".xml");
    }
    entries.push_back({"visio/pages/pages.xml", list + "</Pages>"});
    entries.push_back({"visio/pages/_rels/pages.xml.rels", Relationships(rels)});
    // The parts are moved out, so Package can be called only once per Writer.
    for (ZipEntry& page : pages_) entries.push_back(std::move(page));
    return entries;
  }

 private:
  void AppendShape(std::string& xml, NodeIndex node, int depth) {
    const import::Node& entry = model_.nodes[node];
    const std::string name(import::NameOf(model_, node));
    // An empty name passes, and testing for it first keeps front and back off an empty string.
    if (name.find_first_of("\r\n\v\f") != std::string::npos ||
        (!name.empty() && (name.front() == ' ' || name.front() == '\t' || name.back() == ' ' ||
                           name.back() == '\t'))) {
      throw std::runtime_error("a drawing cannot keep the name \"" + name + "\"");
    }
    // A component diagram without nodes is written like none at all, with no empty group or page.
    const bool hasComponents =
        entry.components && !model_.diagrams[*entry.components].nodes.empty();
    const bool asPage = hasComponents && depth <= layout_.linkedPageDepth;
    const bool asGroup = hasComponents && !asPage;
    std::string own;       // the rows the page's shape writes
    std::string inMaster;  // the rows its master holds
    for (const import::Field& field : import::FieldsOf(model_, node)) {
      std::string_view row = model_.fieldNames[field.name];
      if (row == "Model/Feature") row = "Model";
      // Other fields are dropped before their type is looked at, so they may hold something other
      // than text.
      if (row != "Manufacturer" && row != "Vendor" && row != "Model" && row != "Quantity") continue;
      const automation::Variant value = model_.ValueOf(field.value);
      if (!value.is(automation::Variant::Kind::Text)) {
        throw std::runtime_error("a drawing gives fields as texts only: " + std::string(row));
      }
      // Quantity stays on the shape in either layout, so nodes that differ only in quantity can
      // share a master.
      std::string& rows = layout_.valuesInMasters && row != "Quantity" ? inMaster : own;
      rows += "<Row N=\"" + std::string(row) + "\"><Cell N=\"Value\" V=\"";
      AppendEscaped(rows, value.AsText());
      rows += "\" U=\"STR\"/></Row>";
    }
    std::size_t master = 1;
    if (!inMaster.empty()) {
      inMaster = "<Section N=\"Property\">" + inMaster + "</Section>";
      const auto known = std::find(masterValues_.begin(), masterValues_.end(), inMaster);
      // Masters 1 and 2 are fixed, so index 0 is master 3. For a new combination, known is the end
      // and its distance is the index that push_back will fill: with two combinations held, 2 + 3
      // = 5. The number is taken first because push_back may invalidate known.
      master = static_cast<std::size_t>(known - masterValues_.begin()) + 3;
      if (known == masterValues_.end()) masterValues_.push_back(inMaster);
    }
    xml += "<Shape ID=\"" + std::to_string(++shapeId_) + "\" Type=\"" +
           (asGroup ? "Group" : "Shape") + "\" Master=\"" + std::to_string(master) +
           "\"><Section N=\"Property\">" + own + "</Section>";
    if (asPage) {
      // The page is queued before its number is read, so the size below is the new page's number:
      // the first link makes two pages and points to P2, the NameU that Package gives the second
      // page.
      pageDiagrams_.push_back(*entry.components);
      pageDepths_.push_back(depth);
      xml += "<Section N=\"Hyperlink\"><Row N=\"Row_1\"><Cell N=\"SubAddress\" V=\"P" +
             std::to_string(pageDiagrams_.size()) + "\" U=\"STR\"/></Row></Section>";
    }
    xml += "<Text>";
    AppendEscaped(xml, name);
    xml += "</Text>";
    if (asGroup) {
      xml += "<Shapes>";
      for (const NodeIndex child : model_.diagrams[*entry.components].nodes) {
        // A group's depth is already beyond linkedPageDepth, so its descendants become groups or
        // plain shapes, not pages.
        AppendShape(xml, child, depth + 1);
      }
      xml += "</Shapes>";
    }
    xml += "</Shape>";
  }

  const ProjectModel& model_;
  VsdxLayout layout_;
  std::vector<DiagramIndex> pageDiagrams_;  // the diagram each page shows
  std::vector<int> pageDepths_;             // the depth of the node that opens to it
  std::vector<ZipEntry> pages_;
  std::vector<std::string> masterValues_;  // the data of master 3, 4, ...
  // Runs on across pages, so no two page shapes in the drawing share an ID.
  std::uint64_t shapeId_ = 0;
};

}  // namespace

void WriteProjectAsVsdx(const ProjectModel& model, const std::filesystem::path& path,
                        VsdxLayout layout) {
  // Package finishes before WriteZip is called, so a project that it refuses leaves path
  // untouched.
  WriteZip(path, Writer(model, layout).Package());
}

}  // namespace crg::testing
