#include "import/vsdx/vsdx_reader.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/errors.h"
#include "base/work_in_order.h"
#include "import/drawing/drawing_part.h"
#include "import/drawing/shape_catalogue.h"
#include "import/file_input.h"
#include "import/vsdx/vsdx_shape_sheet.h"
#include "import/vsdx/vsdx_text.h"
#include "import/vsdx/zip_package.h"

namespace crg::import {
namespace {

constexpr std::string_view kRelationships =
    "http://schemas.microsoft.com/visio/2010/relationships/";
const std::string kDocumentType = std::string(kRelationships) + "document";
const std::string kPagesType = std::string(kRelationships) + "pages";
const std::string kPageType = std::string(kRelationships) + "page";
const std::string kMastersType = std::string(kRelationships) + "masters";
const std::string kMasterType = std::string(kRelationships) + "master";

using vsdx::Attribute;
using vsdx::DataRow;
using vsdx::FirstChildNamed;
using vsdx::InheritingShape;
using vsdx::ListedMasterShape;
using vsdx::NameFromText;
using vsdx::NextSiblingNamed;
using vsdx::ShapeName;
using vsdx::TextOf;

// A master, read on the calling thread when a page first names it, and
// counted toward the package's cap then, as a page after page read counts
// it. Threads that make pages only read a master once it is `read`: a page
// that names another is made again on the calling thread, which reads it.
struct Master {
  std::string id;
  std::string name;
  std::string part;
  // Set by the calling thread once all below is written, which it then no
  // longer changes while pages are made.
  std::atomic<bool> read = false;
  pugi::xml_document document;
  // A shape of the master, and where it has a Property section, its index
  // and rows read once for all its instances (most shapes of a master, its
  // frames and labels, have none and cost no more than their node).
  struct Shape {
    pugi::xml_node node;
    std::unique_ptr<const ListedMasterShape> listed;
  };
  // Its shapes by ID, at every level.
  std::unordered_map<std::string_view, Shape> shapes;
  // The master's shape where it has exactly one at the top.
  Shape topShape;
  const ListedMasterShape* topListed = nullptr;  // topShape's (always made), or that of `shapes`
};

// The masters of one page: where the page is made on a thread of its own,
// only masters read before it are used.
struct PageMasters {
  bool onOwnThread = false;
  Master* last = nullptr;
};

// Thrown where a page made on its own thread names a master not read yet (or
// holds what the fast decoder cannot take): the page is made again on the
// calling thread.
struct MakeOnCallingThread {};

// Thrown where a page made again on the calling thread runs out of the XML
// memory while pages are made beside it: the drawing is read again without
// threads.
struct PagesBesideTookTheMemory {};

// The most unpacked bytes of a page made on a thread of its own; a larger
// page is made on the calling thread, as are pages whose bytes the fast
// decoder cannot take, so that memory holds a few pages of ordinary size.
constexpr std::size_t kMostPageBytesApart = std::size_t{16} << 20;

struct Page {
  std::string name;
  std::string part;
  bool background = false;
};

class VsdxReader {
 public:
  VsdxReader(ProjectFile& file, const ReadOptions& options)
      : file_(file), path_(file.path()), options_(options), package_(file) {}

  Drawing Read() {
    if (!package_.HasPart("_rels/.rels")) {
      package_.Fail("_rels/.rels", "missing from the package: the zip is not a Visio drawing");
    }
    const std::vector<Relationship> packageRelationships = package_.RelationshipsOf("");
    const Relationship* document = FindRelationship(packageRelationships, kDocumentType);
    if (document == nullptr) {
      package_.Fail("_rels/.rels", "names no Visio document: the zip is not a Visio drawing");
    }
    const std::string documentPart = document->target;
    ReadRoot(documentPart, "_rels/.rels", "VisioDocument");
    const std::vector<Relationship> documentRelationships = package_.RelationshipsOf(documentPart);
    if (const Relationship* masters = FindRelationship(documentRelationships, kMastersType)) {
      ReadMasters(masters->target, RelsPart(documentPart));
    }
    const Relationship* pages = FindRelationship(documentRelationships, kPagesType);
    if (pages == nullptr) package_.Fail(RelsPart(documentPart), "names no page list");
    ReadPageList(pages->target, RelsPart(documentPart));

    // Beyond a few threads the calling thread, which puts the pages
    // together, is what they wait for, and more only cost memory and time.
    constexpr unsigned kMostThreads = 4;
    const unsigned threads = std::min(options_.threads, kMostThreads);
    Drawing drawing;
    if (threads > 1 && pages_.size() > 1) {
      const std::size_t unpacked = package_.Unpacked();
      try {
        ReadPages(drawing, threads);
      } catch (const PagesBesideTookTheMemory&) {
        // The trees of the pages made beside a page took the XML memory it
        // needed: the drawing is read again page after page, as if no thread
        // had helped, so that it reads (or fails) as it always has.
        drawing = Drawing{};
        package_.CountAgainFrom(unpacked);
        for (const std::unique_ptr<Master>& master : masterList_) {
          master->read = false;
          master->shapes.clear();
          master->topShape = {};
          master->topListed = nullptr;
          master->document.reset();
        }
        ReadPages(drawing, 0);
      }
    } else {
      ReadPages(drawing, 0);
    }
    if (!options_.topLevelPages.empty()) {
      drawing.topLevelPages = NamedPages(drawing, options_.topLevelPages, path_);
    } else {
      for (const PageIndex top : PagesNoLinkReaches(drawing)) {
        if (!pages_[top].background) drawing.topLevelPages.push_back(top);
      }
    }
    return drawing;
  }

 private:
  static std::string RelsPart(std::string_view part) {
    const auto slash = part.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? "" : part.substr(0, slash + 1);
    return std::string(folder) + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
  }

  // The part that `relsPart` names, parsed, with its root element checked.
  pugi::xml_document ReadRoot(const std::string& part, std::string_view relsPart,
                              std::string_view root) {
    if (!package_.HasPart(part)) {
      package_.Fail(part, "missing from the package (" + Quoted(relsPart) + " names it)");
    }
    pugi::xml_document document = package_.ReadXmlPart(part);
    if (LocalName(document.document_element()) != root) {
      package_.Fail(part, "the root element is " + Quoted(document.document_element().name()) +
                              ", not " + Quoted(root));
    }
    return document;
  }

  // A list's relationships of one type by id, the first of each id, so that
  // a list of 100,000 pages finds each page's part in one look-up.
  static std::unordered_map<std::string_view, const Relationship*> ById(
      const std::vector<Relationship>& relationships, std::string_view type) {
    std::unordered_map<std::string_view, const Relationship*> byId;
    for (const Relationship& relationship : relationships) {
      if (relationship.type == type) byId.try_emplace(relationship.id, &relationship);
    }
    return byId;
  }

  // The target of the relationship that a list's element names by its Rel child.
  std::string RelTarget(const pugi::xml_node& element, const std::string& listPart,
                        const std::unordered_map<std::string_view, const Relationship*>& byId,
                        std::string_view type, std::string_view what) {
    const pugi::xml_node rel = FirstChildNamed(element, "Rel");
    const std::string_view id = Attribute(rel, "id");
    if (id.empty()) package_.Fail(listPart, std::string(what) + " has no Rel with an r:id");
    if (const auto found = byId.find(id); found != byId.end()) return found->second->target;
    package_.Fail(RelsPart(listPart), "has no relationship " + Quoted(id) + " of type " +
                                          Quoted(type) + ", which " + std::string(what) + " in " +
                                          Quoted(listPart) + " names");
  }

  void ReadMasters(const std::string& part, std::string_view relsPart) {
    const pugi::xml_document list = ReadRoot(part, relsPart, "Masters");
    const std::vector<Relationship> relationships = package_.RelationshipsOf(part);
    const auto byId = ById(relationships, kMasterType);
    for (pugi::xml_node element = FirstChildNamed(list.document_element(), "Master"); element;
         element = NextSiblingNamed(element, "Master")) {
      auto master = std::make_unique<Master>();
      master->id = Attribute(element, "ID");
      master->name = ShapeName(element);
      master->part = RelTarget(element, part, byId, kMasterType,
                               "master " + master->id + " (" + Quoted(master->name) + ")");
      masterParts_[master->part] = RelsPart(part);
      const std::string_view id = master->id;
      if (masters_.try_emplace(id, master.get()).second) masterList_.push_back(std::move(master));
    }
  }

  // Each page made on its own, on any thread, and appended in page order. A
  // page made on a thread of its own is taken only where it read without a
  // fault and its parts fit the caps at its turn; any other is made again on
  // the calling thread, as it always was, so that every message is the one a
  // page after page read gives. With `threads` at most 1, every page is made
  // on the calling thread.
  // What a page made apart is unpacked with.
  struct Unpacker {
    ZipPackage::Decoder decoder;
  };

  void ReadPages(Drawing& drawing, unsigned threads) {
    const bool apart = threads > 1;
    struct Made {
      std::optional<DrawingPart> part;
      std::size_t pageBytes = 0;
    };
    // The decoders that pages are unpacked with, one for each page under
    // way, kept from page to page and let go when the pages are read.
    std::mutex unpackersLock;
    std::vector<std::unique_ptr<Unpacker>> unpackers;
    const auto leaseUnpacker = [&] {
      const std::lock_guard lock(unpackersLock);
      if (unpackers.empty()) return std::make_unique<Unpacker>();
      std::unique_ptr<Unpacker> unpacker = std::move(unpackers.back());
      unpackers.pop_back();
      return unpacker;
    };
    // With threads, the first page is made before any other: the masters it
    // names, which the pages after it mostly name too, are then read, and
    // those pages need not wait for them and be made again at their turn.
    const std::size_t first = apart ? 1 : 0;
    if (apart) {
      AppendPart(drawing, SequentialPage(0), path_);
      file_.ReportProgress();
    }
    WorkInOrder(
        pages_.size() - first, WorkInOrderOptions{.threads = apart ? threads : 0, .ahead = 8},
        [&](std::size_t i) {
          const std::size_t p = first + i;
          Made made;
          if (!apart) {
            made.part = SequentialPage(static_cast<PageIndex>(p));
            return made;
          }
          std::unique_ptr<Unpacker> unpacker = leaseUnpacker();
          try {
            PageMasters masters;
            masters.onOwnThread = true;
            made.part = PageApart(static_cast<PageIndex>(p), masters, made.pageBytes, *unpacker);
          } catch (...) {
            made.part.reset();  // made again at its turn
          }
          const std::lock_guard lock(unpackersLock);
          unpackers.push_back(std::move(unpacker));
          return made;
        },
        [&](std::size_t i, Made&& made) {
          const std::size_t p = first + i;
          if (apart && !(made.part && CountApart(pages_[p], made.pageBytes))) {
            try {
              made.part = SequentialPage(static_cast<PageIndex>(p));
            } catch (const XmlMemoryError&) {
              throw PagesBesideTookTheMemory{};
            } catch (const std::bad_alloc&) {
              throw PagesBesideTookTheMemory{};
            }
          }
          AppendPart(drawing, std::move(*made.part), path_, {p + 1, pages_.size()});
          file_.ReportProgress();  // a stop is seen between pages
        });
  }

  // The master's shapes by ID, and its only shape at the top, if any.
  static void IndexMaster(Master& master) {
    const pugi::xml_node top = FirstChildNamed(master.document.document_element(), "Shapes");
    std::vector<pugi::xml_node> pending{FirstChildNamed(top, "Shape")};
    std::size_t topCount = 0;
    pugi::xml_node topShape;
    for (pugi::xml_node s = pending.back(); s; s = NextSiblingNamed(s, "Shape")) {
      ++topCount;
      topShape = s;
    }
    while (!pending.empty()) {
      const pugi::xml_node s = pending.back();
      pending.pop_back();
      if (!s) continue;
      pending.push_back(NextSiblingNamed(s, "Shape"));
      const auto [entry, added] = master.shapes.try_emplace(Attribute(s, "ID"));
      if (added) entry->second = MasterShape(s);
      pending.push_back(FirstChildNamed(FirstChildNamed(s, "Shapes"), "Shape"));
    }
    master.topShape = {};
    master.topListed = nullptr;
    if (topCount == 1) {
      // Listed under its ID, unless an earlier shape of the same ID took it.
      const auto found = master.shapes.find(Attribute(topShape, "ID"));
      if (found != master.shapes.end() && found->second.node == topShape && found->second.listed) {
        master.topShape.node = topShape;
        master.topListed = found->second.listed.get();
      } else {
        // Most instances inherit from the only shape at the top: it is
        // indexed once for them even where it has no Property section.
        master.topShape = MasterShape(topShape, true);
        master.topListed = master.topShape.listed.get();
      }
    }
  }

  // The master's shape, indexed and its data rows found where it has a
  // Property section, or `always`.
  static Master::Shape MasterShape(const pugi::xml_node& node, bool always = false) {
    Master::Shape shape{node, nullptr};
    const vsdx::SheetIndex index = vsdx::SheetIndex::Of(node);
    if (index.property || always)
      shape.listed = std::make_unique<const ListedMasterShape>(node, index);
    return shape;
  }

  // Counts a page made apart toward the package's cap as a page after page
  // read counts it (its masters were counted when read): false where the cap
  // would be passed, and the page is then made again on the calling thread.
  bool CountApart(const Page& page, std::size_t pageBytes) {
    if (pageBytes > package_.RoomLeft()) return false;
    package_.Charge(page.part, pageBytes);
    return true;
  }

  Master& MasterOf(std::string_view id, const Page& page, const pugi::xml_node& shape,
                   PageMasters& used) {
    if (used.last != nullptr && used.last->id == id) return *used.last;
    const auto found = masters_.find(id);
    if (found == masters_.end()) {
      package_.Fail(page.part, ShapePlace(shape) + " names master " + std::string(id) +
                                   ", which the drawing does not have");
    }
    Master& master = *found->second;
    used.last = &master;
    if (used.onOwnThread) {
      if (!master.read.load(std::memory_order_acquire)) throw MakeOnCallingThread{};
    } else if (!master.read.load(std::memory_order_relaxed)) {
      // Read when a page first names it, and counted toward the caps then.
      master.document = ReadRoot(master.part, masterParts_[master.part], "MasterContents");
      IndexMaster(master);
      master.read.store(true, std::memory_order_release);
    }
    return master;
  }

  void ReadPageList(const std::string& part, std::string_view relsPart) {
    const pugi::xml_document list = ReadRoot(part, relsPart, "Pages");
    const std::vector<Relationship> relationships = package_.RelationshipsOf(part);
    const auto byId = ById(relationships, kPageType);
    for (pugi::xml_node element = FirstChildNamed(list.document_element(), "Page"); element;
         element = NextSiblingNamed(element, "Page")) {
      Page page;
      page.name = Attribute(element, "Name");
      if (page.name.empty()) page.name = Attribute(element, "NameU");
      page.background = Attribute(element, "Background") == "1";
      page.part = RelTarget(element, part, byId, kPageType, "page " + Quoted(page.name));
      pageParts_.push_back(RelsPart(part));
      pageByName_.try_emplace(LowerLetters(page.name), pages_.size());
      pages_.push_back(std::move(page));
    }
    if (pages_.empty()) package_.Fail(part, "lists no pages");
  }

  static std::string ShapePlace(const pugi::xml_node& shape) {
    std::string place = "shape " + std::string(Attribute(shape, "ID"));
    const std::string_view name = Attribute(shape, "NameU");
    if (!name.empty()) place += " (" + Quoted(name) + ")";
    return place;
  }

  // The page that a hyperlink's SubAddress names ("Page-2" or "Page-2/Sheet.5"):
  // its id where the drawing has such a page (names match without regard to
  // case), else the name as written.
  std::string LinkedPage(std::string_view subAddress) const {
    const std::string_view name = subAddress.substr(0, subAddress.find('/'));
    const auto found = pageByName_.find(LowerLetters(name));
    return found == pageByName_.end() ? std::string(name) : pages_[found->second].name;
  }

  struct Target {
    bool onPage = true;
    std::uint32_t index = 0;  // the page or the shape whose list the nodes join
  };

  std::vector<ShapeIndex>& ListOf(DrawingPart& part, Target target) {
    return target.onPage ? part.page.shapes : part.shapes[target.index].children;
  }

  // What a shape without report values stands for. The network and rack
  // stencils give every device master the rows Manufacturer, ProductNumber
  // and PartNumber (mostly empty) and a shape class; callouts, clouds,
  // blocks of other stencils have none.
  struct Classified {
    bool connector = false;
    bool equipment = false;
    std::string family;  // the master, and its class or type
    std::string kind;
    std::string rule;
  };

  static bool HasEquipmentRow(const InheritingShape& shape, bool masterOnly) {
    for (const DataRow row :
         {DataRow::Manufacturer, DataRow::ProductNumber, DataRow::PartNumber, DataRow::Model}) {
      if (shape.HasData(row, masterOnly)) return true;
    }
    return false;
  }

  // Whether a 1-D shape is a line: unless its master is a device (a rack
  // unit, glued at both ends to the rack's rails) and no routable connector.
  static bool IsLine(const InheritingShape& shape) {
    return shape.OwnCell("ObjType").value_or("") == "2" || !HasEquipmentRow(shape, true);
  }

  static Classified Classify(const InheritingShape& shape, const Master* master) {
    Classified out;
    const std::string_view masterName = master != nullptr ? std::string_view(master->name) : "";
    out.family = masterName.empty() ? "no master" : "master " + Quoted(masterName);
    const std::string_view shapeClass = shape.DataValue(DataRow::ShapeClass).value_or("");
    const std::string_view shapeType = shape.DataValue(DataRow::ShapeType).value_or("");
    if (!shapeClass.empty()) out.family += ", class " + Quoted(shapeClass);
    if (!shapeType.empty()) out.family += ", type " + Quoted(shapeType);
    if (shape.HasCell("BeginX") && IsLine(shape)) {
      out.connector = true;
      out.kind = "connection";
      out.rule = shape.OwnCell("ObjType").value_or("") == "2"
                     ? "a routable connector (object type 2)"
                     : "a 1-D shape whose master holds no equipment data row";
      return out;
    }
    if (master == nullptr) {
      out.kind = "unknown";
      out.rule = "no master and no report value";
      return out;
    }
    if (SameLetters(shapeClass, "Connectivity") || SameLetters(shapeClass, "Location")) {
      out.kind = SameLetters(shapeClass, "Location") ? "place" : "connection";
      out.rule = "shape class " + std::string(shapeClass);
      return out;
    }
    for (const std::string_view name : {shapeType, masterName}) {
      const FamilyDecision words = WordsFamily(name);
      if (words.kind == ShapeKind::Place || words.kind == ShapeKind::Person ||
          words.kind == ShapeKind::Connection || words.kind == ShapeKind::Software) {
        out.kind = std::string(KindName(words.kind));
        out.rule = "the master's name or type, " + words.family;
        return out;
      }
    }
    if (!HasEquipmentRow(shape, false)) {
      out.kind = "unknown";
      out.rule = "a master without equipment data rows (Manufacturer, ProductNumber, PartNumber)";
      return out;
    }
    out.equipment = true;
    out.kind = "equipment";
    out.rule = "a master with equipment data rows";
    return out;
  }

  void Note(DrawingPart& drawing, PageIndex page, const pugi::xml_node& element,
            const InheritingShape& shape, const Master*, const Classified& classified,
            bool counted) {
    if (!options_.explain) return;
    ShapeNote note;
    note.page = page;
    note.id = std::string(Attribute(element, "ID"));
    if (const pugi::xml_node text = shape.Text()) {
      std::string room;
      note.label = NameFromText(TextOf(text, room).value_or("(a text longer than 1 MiB)"));
    }
    note.family = classified.family;
    note.kind = counted ? "equipment" : classified.kind;
    note.counted = counted;
    note.rule = classified.rule;
    drawing.notes.push_back(std::move(note));
  }

  // The page read on the calling thread, its masters read when first named.
  DrawingPart SequentialPage(PageIndex index) {
    PageMasters masters;
    return MakePage(index, ReadRoot(pages_[index].part, pageParts_[index], "PageContents"),
                    masters);
  }

  // The page read on a thread of its own: throws for anything that the
  // calling thread must read again (a fault of any kind, a part the fast
  // decoder cannot take or larger than kMostPageBytesApart, a master not
  // read yet). `bytes` is what the page unpacked to.
  DrawingPart PageApart(PageIndex index, PageMasters& masters, std::size_t& bytes,
                        Unpacker& unpacker) {
    const Page& page = pages_[index];
    if (!package_.HasPart(page.part)) throw MakeOnCallingThread{};
    const ZipPackage::PackedPart packed = package_.ReadPacked(page.part, kMostPageBytesApart);
    std::optional<pugi::xml_document> contents =
        ZipPackage::ParseXmlApart(packed, unpacker.decoder);
    if (!contents || LocalName(contents->document_element()) != "PageContents") {
      throw MakeOnCallingThread{};
    }
    bytes = packed.size;
    return MakePage(index, *contents, masters);
  }

  DrawingPart MakePage(PageIndex index, const pugi::xml_document& contents, PageMasters& masters) {
    const Page& page = pages_[index];
    DrawingPart drawing;
    drawing.page = {page.name, page.name, {}};

    struct Frame {
      pugi::xml_node next;  // the next shape of this level
      Target target;
      std::string_view master;  // the master of the instance these shapes belong to
    };
    // The page's outermost nodes by their ID, and those of them that are
    // 1-D devices (rack units), for the glue between them.
    std::unordered_map<std::string_view, ShapeIndex> topNodes;
    std::unordered_map<std::string_view, ShapeIndex> units;
    std::vector<Frame> frames{
        {FirstChildNamed(FirstChildNamed(contents.document_element(), "Shapes"), "Shape"),
         {true, index},
         {}}};
    while (!frames.empty()) {
      Frame& frame = frames.back();
      const pugi::xml_node element = frame.next;
      if (!element) {
        frames.pop_back();
        continue;
      }
      frame.next = NextSiblingNamed(element, "Shape");
      const Target parent = frame.target;

      // A master's sub-shape that the instance deletes, with all it holds.
      const vsdx::ShapeAttributes attributes = vsdx::ShapeAttributes::Of(element);
      if (attributes.deleted) continue;
      const std::string_view ownMaster = attributes.master;
      const std::string_view masterId = ownMaster.empty() ? frame.master : ownMaster;
      InheritingShape shape{element, {}};
      const Master* master = nullptr;
      if (!masterId.empty()) {
        Master& m = MasterOf(masterId, page, element, masters);
        master = &m;
        const std::string_view masterShape = attributes.masterShape;
        if (!masterShape.empty()) {
          const auto found = m.shapes.find(masterShape);
          if (found == m.shapes.end()) {
            package_.Fail(page.part, ShapePlace(element) + " names shape " +
                                         std::string(masterShape) + " of master " +
                                         std::string(masterId) + " (" + Quoted(m.name) +
                                         "), which the master does not have");
          }
          shape.master = found->second.node;
          shape.masterListed = found->second.listed.get();
        } else if (!ownMaster.empty() && m.topShape.node) {
          shape.master = m.topShape.node;
          shape.masterListed = m.topListed;
        }
      }
      // A line is left out before anything else is read of it.
      if (shape.HasCell("BeginX") && IsLine(shape)) {
        if (options_.explain)
          Note(drawing, index, element, shape, master, Classify(shape, master), false);
        continue;
      }

      // Texts are checked as the file gives them, before anything copies them;
      // most are short ASCII, which is always fine.
      const auto check = [&](std::string_view text, std::string_view what) {
        if (ShortAscii(text)) return;
        if (const auto problem = TextProblem(text)) {
          throw Error("Project " + Quoted(package_.path()) + ": page " + Quoted(page.name) + ", " +
                      ShapePlace(element) + ": its " + std::string(what) + " " + *problem);
        }
      };
      const auto field = [&](DataRow row, std::string_view name) -> std::string_view {
        const std::string_view value = shape.DataValue(row).value_or("");
        check(value, name);
        return value;
      };
      // The report fields, views into the page until the node takes them.
      const std::string_view manufacturer = field(DataRow::Manufacturer, "Manufacturer");
      const std::string_view vendor = field(DataRow::Vendor, "Vendor");
      std::string_view model = field(DataRow::Model, "Model");
      if (model.empty()) model = field(DataRow::ProductNumber, "ProductNumber");
      if (model.empty()) model = field(DataRow::PartNumber, "PartNumber");
      const std::string_view quantity = field(DataRow::Quantity, "Quantity");
      const bool hasFields =
          !manufacturer.empty() || !vendor.empty() || !model.empty() || !quantity.empty();

      const pugi::xml_node firstChild = FirstChildNamed(shape.OwnShapes(), "Shape");
      // What the master says is asked only where the data do not decide.
      Classified classified;
      if (!hasFields || options_.explain) classified = Classify(shape, master);
      const bool counted = hasFields || (!ownMaster.empty() && classified.equipment);
      if (options_.explain) {
        Classified noted = classified;
        if (hasFields)
          noted.rule =
              "data field (Manufacturer, Vendor, Model, ProductNumber, PartNumber or Quantity)";
        Note(drawing, index, element, shape, master, noted, counted);
      }
      if (!counted) {
        // Transparent: its sub-shapes take its place.
        if (shape.Text() || !ownMaster.empty()) ++drawing.page.labelledShapes;
        frames.push_back({firstChild, parent, masterId});
        continue;
      }
      ++drawing.page.nodeCount;

      // Made where it is kept; a fault below discards the whole page.
      const auto nodeIndex = static_cast<ShapeIndex>(drawing.shapes.size());
      DrawingShape& node = drawing.shapes.emplace_back();
      if (const pugi::xml_node text = shape.Text()) {
        std::string room;
        const std::optional<std::string_view> shown = TextOf(text, room);
        if (!shown) {
          throw Error("Project " + Quoted(package_.path()) + ": page " + Quoted(page.name) + ", " +
                      ShapePlace(element) + ": its text " + TextTooLong());
        }
        node.name = NameFromText(*shown);
      }
      // An address alone says nothing of the device: its master names it.
      if (!hasFields && master != nullptr && OnlyAddresses(node.name)) node.name.clear();
      if (node.name.empty()) {
        // Named after its master (or its own name, which Visio makes from
        // the master's): kept whole, model numbers and all.
        node.nameFromText = false;
        node.name = ShapeName(element);
        if (node.name.empty() && master != nullptr) node.name = master->name;
      }
      check(node.name, "name");
      for (const auto& [report, value] :
           {std::pair{ReportField::Manufacturer, manufacturer},
            std::pair{ReportField::Vendor, vendor}, std::pair{ReportField::ModelFeature, model},
            std::pair{ReportField::Quantity, quantity}}) {
        if (value.empty()) continue;
        ShapeField& added = node.fields.emplace_back();
        added.field = report;
        added.value = value;
      }
      for (const InheritingShape::InheritingRow& row : shape.HyperlinkRows()) {
        if (InheritingShape::CellOfRow(row, "Address")) continue;  // another file
        const auto subAddress = InheritingShape::CellOfRow(row, "SubAddress");
        if (!subAddress) continue;
        node.link = PageLink{LinkedPage(*subAddress), ShapePlace(element)};
        node.linkFromCell = false;
        node.linkPage = index;
        break;
      }
      if (options_.explain) drawing.notes.back().shape = nodeIndex;
      ListOf(drawing, parent).push_back(nodeIndex);
      if (parent.onPage) {
        topNodes.emplace(attributes.id, nodeIndex);
        if (shape.HasCell("BeginX")) units.emplace(attributes.id, nodeIndex);
      }
      frames.push_back({firstChild, {false, nodeIndex}, masterId});
    }
    NestGluedUnits(drawing, contents, topNodes, units);
    return drawing;
  }

  // Rack units (1-D devices) glued to a node of the page, as rack-mount
  // shapes are glued to the rails of their rack, become that node's
  // components, in the page's order.
  static void NestGluedUnits(DrawingPart& drawing, const pugi::xml_document& contents,
                             const std::unordered_map<std::string_view, ShapeIndex>& topNodes,
                             const std::unordered_map<std::string_view, ShapeIndex>& units) {
    if (units.empty()) return;
    std::unordered_map<ShapeIndex, ShapeIndex> holder;  // unit -> the node it is glued to
    const pugi::xml_node connects = FirstChildNamed(contents.document_element(), "Connects");
    for (pugi::xml_node connect = FirstChildNamed(connects, "Connect"); connect;
         connect = NextSiblingNamed(connect, "Connect")) {
      const auto unit = units.find(Attribute(connect, "FromSheet"));
      const auto to = topNodes.find(Attribute(connect, "ToSheet"));
      if (unit == units.end() || to == topNodes.end() || units.contains(to->first)) continue;
      holder.emplace(unit->second, to->second);
    }
    if (holder.empty()) return;
    std::vector<ShapeIndex> kept;
    DrawingPage& page = drawing.page;
    for (const ShapeIndex shape : page.shapes) {
      const auto glued = holder.find(shape);
      if (glued == holder.end()) {
        kept.push_back(shape);
      } else {
        drawing.shapes[glued->second].children.push_back(shape);
      }
    }
    page.shapes = std::move(kept);
  }

  ProjectFile& file_;
  const std::string& path_;
  const ReadOptions& options_;
  ZipPackage package_;
  std::vector<std::unique_ptr<Master>> masterList_;  // in the list's order, the first of each ID
  std::unordered_map<std::string_view, Master*> masters_;     // by ID
  std::unordered_map<std::string, std::string> masterParts_;  // master part -> the rels naming it
  std::vector<Page> pages_;
  std::vector<std::string> pageParts_;  // per page: the rels part naming it
  // The first page of each name, by LowerLetters of the name.
  std::unordered_map<std::string, std::size_t> pageByName_;
};

}  // namespace

bool StartsLikeCompoundFile(std::string_view head) {
  return head.starts_with(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
}

bool NamedLikeVsdx(std::string_view path) {
  if (path.size() < 5) return false;
  const std::string_view extension = path.substr(path.size() - 5);
  return SameLetters(extension, ".vsdx") || SameLetters(extension, ".vsdm");
}

std::string OldBinaryFormatMessage(const std::string& path) {
  return "Project " + Quoted(path) +
         " is in an old binary format (a compound file, as Visio's .vsd drawings are), which "
         "cannot be read: open the drawing in Visio and save it as a .vsdx drawing (File > Save "
         "As, \"Visio Drawing (*.vsdx)\")";
}

Drawing ReadVsdxDrawing(ProjectFile& file, const ReadOptions& options) {
  return VsdxReader(file, options).Read();
}

Drawing ReadVsdxDrawing(const std::string& path, const ReadOptions& options) {
  ProjectFile file(path);
  return ReadVsdxDrawing(file, options);
}

}  // namespace crg::import
