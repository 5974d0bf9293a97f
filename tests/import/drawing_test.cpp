#include "import/drawing/drawing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "base/memory_limits.h"
#include "import/drawing/drawing_part.h"

namespace crg::import {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds drawings by hand: pages and shapes named by their text.
class DrawingMaker {
 public:
  PageIndex Page(const std::string& id) {
    drawing.pages.push_back({id, "Page " + id, {}});
    return static_cast<PageIndex>(drawing.pages.size() - 1);
  }

  // A shape on `page`, or inside `parent` where one is given.
  ShapeIndex Shape(PageIndex page, const std::string& name, const std::string& link = {},
                   std::optional<ShapeIndex> parent = std::nullopt) {
    const auto shape = static_cast<ShapeIndex>(drawing.shapes.size());
    drawing.shapes.push_back({name, {}, {}, std::nullopt});
    if (!link.empty()) {
      drawing.shapes.back().link = PageLink{link, name};
      drawing.shapes.back().linkPage = page;
    }
    if (parent) {
      drawing.shapes[*parent].children.push_back(shape);
    } else {
      drawing.pages[page].shapes.push_back(shape);
    }
    return shape;
  }

  ProjectModel Build(std::uint64_t maxUnfolded = kMaxUnfoldedNodes) {
    drawing.topLevelPages = PagesNoLinkReaches(drawing);
    return BuildProject(drawing, "d.drawio", maxUnfolded);
  }

  Drawing drawing;
};

// The project's tree as text: "A(B,C) D", nodes of each diagram in order.
std::string TreeOf(const ProjectModel& model, DiagramIndex diagram = kTopLevelDiagram,
                   int depth = 0) {
  std::string text;
  for (const NodeIndex node : model.diagrams[diagram].nodes) {
    if (!text.empty()) text += depth == 0 ? " " : ",";
    text += NameOf(model, node);
    if (model.nodes[node].components) {
      text += '(';
      text += depth > 20 ? "..." : TreeOf(model, *model.nodes[node].components, depth + 1);
      text += ')';
    }
  }
  return text;
}

std::string BuildError(DrawingMaker& maker, std::uint64_t maxUnfolded = kMaxUnfoldedNodes) {
  try {
    maker.Build(maxUnfolded);
  } catch (const crg::Error& error) {
    return error.what();
  }
  return "(the drawing built)";
}

TEST(DrawingTest, ComponentsAreTheChildrenThenTheLinkedPage) {
  DrawingMaker maker;
  const PageIndex site = maker.Page("site");
  const PageIndex rack = maker.Page("rack");
  const ShapeIndex cabinet = maker.Shape(site, "Cabinet", "rack");
  maker.Shape(site, "PDU", {}, cabinet);
  maker.Shape(site, "Switch");
  maker.Shape(rack, "Server");
  maker.Shape(rack, "Router", {}, maker.Shape(rack, "Chassis"));

  EXPECT_EQ(TreeOf(maker.Build()), "Cabinet(PDU,Server,Chassis(Router)) Switch");
}

TEST(DrawingTest, APageLinkedFromSeveralShapesIsWalkedUnderEachAndMadeOnce) {
  DrawingMaker maker;
  const PageIndex site = maker.Page("site");
  const PageIndex rack = maker.Page("rack");
  for (int i = 0; i < 1000; ++i) maker.Shape(site, "Rack", "rack");
  maker.Shape(site, "Spare", "rack", maker.Shape(site, "Shelf"));  // Spare inside Shelf
  maker.Shape(rack, "Server");
  maker.Shape(rack, "Disk", {}, maker.Shape(rack, "Storage"));

  const ProjectModel model = maker.Build();
  const std::vector<NodeIndex>& top = model.diagrams[kTopLevelDiagram].nodes;
  ASSERT_EQ(top.size(), 1001u);
  EXPECT_EQ(TreeOf(model).substr(0, 36), "Rack(Server,Storage(Disk)) Rack(Serv");
  EXPECT_THAT(TreeOf(model), ::testing::EndsWith(" Shelf(Spare(Server,Storage(Disk)))"));
  EXPECT_EQ(model.nodes[top[0]].components, model.nodes[top[999]].components);
  // Each shape made one node: the rack page's nodes are shared.
  EXPECT_EQ(model.nodes.size(), maker.drawing.shapes.size());
}

TEST(DrawingTest, ALinkToAPageOpenOnThePathIsSkipped) {
  DrawingMaker maker;
  const PageIndex home = maker.Page("home");
  const PageIndex a = maker.Page("a");
  const PageIndex b = maker.Page("b");
  maker.Shape(home, "Core", "a");
  maker.Shape(home, "Self", "home");
  maker.Shape(a, "Edge", "b");
  maker.Shape(a, "Back", "home");
  maker.Shape(b, "Up", "a");
  maker.Shape(b, "Home", "home");
  maker.Shape(b, "Leaf");

  // Every page is reached by a link: the first page is the top level.
  EXPECT_EQ(TreeOf(maker.Build()), "Core(Edge(Up,Home,Leaf),Back) Self");
}

TEST(DrawingTest, APageInACycleUnfoldsByThePathThatReachesIt) {
  DrawingMaker maker;
  const PageIndex top = maker.Page("top");
  const PageIndex a = maker.Page("a");
  const PageIndex b = maker.Page("b");
  maker.Shape(top, "ToA", "a");
  maker.Shape(top, "ToB", "b");
  maker.Shape(a, "A", "b");
  maker.Shape(b, "B", "a");

  EXPECT_EQ(TreeOf(maker.Build()), "ToA(A(B)) ToB(B(A))");
}

TEST(DrawingTest, TopLevelPagesAreThoseNoLinkReaches) {
  DrawingMaker maker;
  const PageIndex siteA = maker.Page("siteA");
  const PageIndex detail = maker.Page("detail");
  const PageIndex siteB = maker.Page("siteB");
  maker.Shape(siteA, "Router", "detail");
  maker.Shape(detail, "Card");
  maker.Shape(siteB, "Hub");

  EXPECT_THAT(PagesNoLinkReaches(maker.drawing), ElementsAre(siteA, siteB));
  EXPECT_EQ(TreeOf(maker.Build()), "Router(Card) Hub");
}

TEST(DrawingTest, ANodeWhoseOnlyLinkIsNavigationHasNoComponents) {
  DrawingMaker maker;
  const PageIndex page = maker.Page("p");
  const PageIndex empty = maker.Page("empty");
  maker.Shape(page, "Loop", "p");
  maker.Shape(page, "ToEmpty", "empty");
  maker.Shape(empty, "Back", "p");

  const ProjectModel model = maker.Build();
  for (const NodeIndex node : model.diagrams[kTopLevelDiagram].nodes) {
    if (NameOf(model, node) == "Loop") {
      EXPECT_FALSE(model.nodes[node].components);
    }
  }
  EXPECT_EQ(TreeOf(model), "Loop ToEmpty(Back)");
}

TEST(DrawingTest, ALinkToAMissingPageNamesTheShapeAndThePage) {
  DrawingMaker maker;
  const PageIndex page = maker.Page("p");
  maker.Shape(page, "Router");
  const PageIndex unreached = maker.Page("q");
  maker.Shape(unreached, "Card", "nowhere", maker.Shape(unreached, "Shelf"));

  EXPECT_EQ(
      BuildError(maker),
      "Project \"d.drawio\": page \"Page q\", cell \"Card\": links to page \"nowhere\", which "
      "the drawing does not have");
}

// The first page that has one, and on it the first in document order, not
// the first stored.
TEST(DrawingTest, TheFirstMissingLinkInDocumentOrderIsNamed) {
  DrawingMaker maker;
  maker.Shape(maker.Page("p"), "Router");
  const PageIndex q = maker.Page("q");
  const ShapeIndex shelf = maker.Shape(q, "Shelf");
  maker.Shape(q, "Hub", "elsewhere");
  maker.Shape(q, "Card", "nowhere", maker.Shape(q, "Slot", {}, shelf));
  maker.Shape(maker.Page("r"), "Uplink", "gone");

  EXPECT_EQ(
      BuildError(maker),
      "Project \"d.drawio\": page \"Page q\", cell \"Card\": links to page \"nowhere\", which "
      "the drawing does not have");
}

TEST(DrawingTest, LinksThatUnfoldWithoutBoundFailPastTheCap) {
  // Every page links to every other: the walks multiply with each page.
  DrawingMaker maker;
  constexpr int kPages = 9;
  for (int page = 0; page < kPages; ++page) maker.Page(std::to_string(page));
  for (int page = 0; page < kPages; ++page) {
    for (int other = 0; other < kPages; ++other) {
      if (other != page) {
        maker.Shape(static_cast<PageIndex>(page), "to" + std::to_string(other),
                    std::to_string(other));
      }
    }
  }
  EXPECT_THAT(BuildError(maker, 100000),
              ::testing::MatchesRegex("Project \"d.drawio\": page \"Page .\", cell \"to.\": "
                                      "the links to pages unfold to more than 100072 nodes"));
}

TEST(DrawingTest, LinksThatDoubleOnEveryPageAreRefusedBeforeTheyUnfold) {
  // 30 pages, each linking twice to the next: 2^30 nodes once walked, from a
  // project of 60 nodes. Counted, not made: refused at once.
  DrawingMaker maker;
  constexpr int kPages = 30;
  for (int page = 0; page < kPages; ++page) maker.Page(std::to_string(page));
  for (int page = 0; page + 1 < kPages; ++page) {
    for (const char* copy : {"a", "b"}) {
      maker.Shape(static_cast<PageIndex>(page), copy + std::to_string(page),
                  std::to_string(page + 1));
    }
  }
  maker.Shape(kPages - 1, "end");
  EXPECT_EQ(BuildError(maker),
            "Project \"d.drawio\": page \"Page 0\", cell \"a0\": the links to pages unfold to more "
            "than 1000059 nodes through page \"Page 1\", page \"Page 2\", page \"Page 3\", page "
            "\"Page 4\", page \"Page 5\", …");
  // Where the walk stays under the cap, the shared pages are counted under
  // each link and the project is built.
  DrawingMaker small;
  for (int page = 0; page < 10; ++page) small.Page(std::to_string(page));
  for (int page = 0; page + 1 < 10; ++page) {
    for (const char* copy : {"a", "b"}) {
      small.Shape(static_cast<PageIndex>(page), copy + std::to_string(page),
                  std::to_string(page + 1));
    }
  }
  small.Shape(9, "end");
  EXPECT_EQ(small.Build().nodes.size(), 19u);
  EXPECT_THAT(BuildError(small, 1000),
              ::testing::HasSubstr("unfold to more than 1019 nodes through page \"Page 1\""));
}

TEST(DrawingTest, FieldsMatchTheirNamesWithoutRegardToCaseAndTheFirstCounts) {
  EXPECT_EQ(ReportFieldNamed("MANUFACTURER"), ReportField::Manufacturer);
  EXPECT_EQ(ReportFieldNamed("vendor"), ReportField::Vendor);
  EXPECT_EQ(ReportFieldNamed("Model"), ReportField::ModelFeature);
  EXPECT_EQ(ReportFieldNamed("model/feature"), ReportField::ModelFeature);
  EXPECT_EQ(ReportFieldNamed("Quantity"), ReportField::Quantity);
  EXPECT_EQ(ReportFieldNamed("Qty"), std::nullopt);
  EXPECT_EQ(ReportFieldNamed("Modell"), std::nullopt);
  // Only letters match in either case: any other byte in any place is the
  // byte itself ('/' and 0x0F differ in the bit that makes a letter small).
  for (const std::string_view field : {"Manufacturer", "Model/Feature"}) {
    for (std::size_t at = 0; at < field.size(); ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string name(field);
        name[at] = static_cast<char>(byte);
        EXPECT_EQ(ReportFieldNamed(name).has_value(), SameLetters(name, field)) << name;
      }
    }
  }

  DrawingMaker maker;
  const PageIndex page = maker.Page("p");
  const ShapeIndex shape = maker.Shape(page, "Router");
  maker.drawing.shapes[shape].fields = {{ReportField::ModelFeature, "R-1"},
                                        {ReportField::Quantity, "2"},
                                        {ReportField::ModelFeature, "R-2"}};

  const ProjectModel model = maker.Build();
  const NodeIndex router = model.diagrams[kTopLevelDiagram].nodes[0];
  EXPECT_EQ(FieldValue(model, router, "Model/Feature"), automation::Variant("R-1"));
  EXPECT_EQ(FieldValue(model, router, "Quantity"), automation::Variant("2"));
  EXPECT_EQ(FieldValue(model, router, "Vendor"), automation::Variant());
  EXPECT_EQ(FieldsOf(model, router).size(), 2u);
}

TEST(DrawingTest, DeepNestingAndLongChainsOfLinksBuildWithoutRecursion) {
  DrawingMaker maker;
  constexpr int kDepth = 200000;
  const PageIndex first = maker.Page("0");
  ShapeIndex outer = maker.Shape(first, "c");
  for (int level = 1; level < kDepth; ++level) outer = maker.Shape(first, "c", {}, outer);
  maker.Shape(first, "chain", "1");
  for (int page = 1; page < kDepth; ++page) {
    maker.Shape(maker.Page(std::to_string(page)), "l", std::to_string(page + 1));
  }
  maker.drawing.shapes.back().link.reset();

  const ProjectModel model = maker.Build();
  EXPECT_EQ(model.nodes.size(), maker.drawing.shapes.size());
  EXPECT_EQ(model.diagrams[kTopLevelDiagram].nodes.size(), 2u);
}

TEST(DrawingNameTest, CutsCopyNumbersAndKeepsModelNumbers) {
  struct Case {
    const char* name;
    bool fromText;
    const char* expected;
  };
  const Case cases[] = {
      {"Switch-1", true, "Switch"},
      {"Switch-24", true, "Switch"},
      {"SW-DC-01", true, "SW-DC"},
      {"Card - 12", true, "Card "},
      {"Card-2 ", true, "Card"},
      {"ASR-1002", true, "ASR-1002"},
      {"C9300-48P", true, "C9300-48P"},
      {"N252-048", true, "N252-048"},
      {"DCS-7050QX-32", true, "DCS-7050QX-32"},
      {"Slot 3-2", true, "Slot 3-2"},
      {"Card-1.5", true, "Card-1.5"},
      {"-2", true, "-2"},
      {" -2", true, " "},
      {"Switch-1", false, "Switch-1"},
      {"cisco_wae-7341", false, "cisco_wae-7341"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DrawingName(c.name, c.fromText), c.expected) << c.name;
  }
}

TEST(DrawingTest, TheFrontAndRearViewsOfOneRackAreOne) {
  DrawingMaker maker;
  const PageIndex page = maker.Page("p");
  const ShapeIndex front = maker.Shape(page, "Rack A FRONT");
  maker.Shape(page, "Switch", {}, front);
  const ShapeIndex rear = maker.Shape(page, "Rack A REAR");
  maker.Shape(page, "Switch", {}, rear);
  const ShapeIndex other = maker.Shape(page, "Rack B (front view)");
  maker.Shape(page, "Server", {}, other);
  FoldFrontAndRearViews(maker.drawing);
  // A front without its rear stays as it is.
  EXPECT_EQ(TreeOf(maker.Build()), "Rack A(Switch) Rack B (front view)(Server)");
}

TEST(DrawingTest, ViewsInCapitalsFoldWhateverElseTheDrawingHolds) {
  DrawingMaker maker;
  const PageIndex page = maker.Page("p");
  const ShapeIndex front = maker.Shape(page, "R730 FRONT");
  maker.Shape(page, "Disk", {}, front);
  const ShapeIndex rear = maker.Shape(page, "R730 BACK");
  maker.Shape(page, "PSU", {}, rear);
  FoldFrontAndRearViews(maker.drawing);
  EXPECT_EQ(TreeOf(maker.Build()), "R730(Disk)");
}

TEST(DrawingNameTest, HostNamesAreWordsOfLettersThenDigits) {
  for (const char* name :
       {"PE90KKY01", "R1", "sw-core-01", "3RD90KKY01", "DCGW_KKY", "web01.lan"}) {
    EXPECT_TRUE(IsHostName(name)) << name;
  }
  for (const char* name : {"Switch", "Core", "10G", "3rd", "48-port", "SW1/SW2", "192.168.1.1",
                           "_A", "A_", "", "Café1"}) {
    EXPECT_FALSE(IsHostName(name)) << name;
  }
}

// Two top-level pages that are views of one network.
class RepeatedDevicesTest : public ::testing::Test {
 protected:
  RepeatedDevicesTest() : physical(maker.Page("physical")), routing(maker.Page("routing")) {}

  std::string Folded(const std::vector<std::string>& named = {}) {
    maker.drawing.topLevelPages = PagesNoLinkReaches(maker.drawing);
    ReadOptions options;
    options.topLevelPages = named;
    FoldViews(maker.drawing, options);
    return TreeOf(BuildProject(maker.drawing, "d.drawio"));
  }

  DrawingMaker maker;
  PageIndex physical;
  PageIndex routing;
};

TEST_F(RepeatedDevicesTest, AHostNameOnALaterPageIsTheDeviceDrawnAgain) {
  maker.Shape(physical, "PE01 Cisco 7609-S");
  maker.Shape(physical, "Switch");
  const ShapeIndex rack = maker.Shape(physical, "Rack");
  maker.Shape(physical, "sw01 access", {}, rack);
  maker.Shape(routing, "pe01 Lo0 10.0.0.1");  // case does not matter
  maker.Shape(routing, "Switch");             // a generic name: a second switch
  maker.Shape(routing, "SW01");               // drawn inside a rack before
  maker.Shape(routing, "PE02 Lo0 10.0.0.2");
  EXPECT_EQ(Folded(), "PE01 Cisco 7609-S Switch Rack(sw01 access) Switch PE02 Lo0 10.0.0.2");
  ASSERT_EQ(maker.drawing.repeated.size(), 2u);
  EXPECT_EQ(maker.drawing.repeated[0].name, "pe01");
  EXPECT_EQ(maker.drawing.repeated[0].first, physical);
  EXPECT_EQ(maker.drawing.repeated[0].again, routing);
}

TEST_F(RepeatedDevicesTest, OnlyAHostNameThatNamesOneDeviceOnEachPageWithTheSameValues) {
  maker.Shape(physical, "R1 core");
  maker.Shape(physical, "R2");
  maker.Shape(physical, "R3");
  maker.Shape(physical, "R4");
  maker.drawing.shapes.back().fields.push_back({ReportField::ModelFeature, "ASR-1002"});
  maker.Shape(routing, "R1 edge");  // twice on this page: a type, not a device
  maker.Shape(routing, "R1 edge");
  maker.Page("detail");
  maker.Shape(routing, "R2", "detail");  // it opens a page
  maker.Shape(routing, "R3");
  maker.drawing.shapes.back().fields.push_back({ReportField::Manufacturer, "Acme"});
  maker.Shape(routing, "R4");
  maker.drawing.shapes.back().fields.push_back({ReportField::ModelFeature, "ASR-1001"});
  // R3 gives a maker that the first does not contradict: the same device.
  EXPECT_EQ(Folded(), "R1 core R2 R3 R4 R1 edge R1 edge R2 R4");
}

TEST_F(RepeatedDevicesTest, PagesNamedByTheUserAreCountedInFull) {
  maker.Shape(physical, "PE01");
  maker.Shape(routing, "PE01");
  EXPECT_EQ(Folded({"Page physical", "Page routing"}), "PE01 PE01");
  EXPECT_TRUE(maker.drawing.repeated.empty());
}

TEST(DrawingTest, NamedPagesAreTheTopLevelInTheOrderGiven) {
  DrawingMaker maker;
  maker.Page("a");
  maker.Page("b");
  EXPECT_THAT(NamedPages(maker.drawing, {"page B", "Page a", "Page B"}, "d.drawio"),
              ::testing::ElementsAre(1u, 0u));
  try {
    NamedPages(maker.drawing, {"Page c"}, "d.drawio");
    ADD_FAILURE() << "a missing page was taken";
  } catch (const crg::Error& error) {
    EXPECT_STREQ(error.what(),
                 "Project \"d.drawio\": the drawing has no page \"Page c\" (its pages: "
                 "\"Page a\", \"Page b\")");
  }
}

// Parts made apart and appended in page order make the drawing that one
// reader filling it page after page makes: every index moved, every page set.
TEST(DrawingPartTest, PartsAppendedInOrderMakeTheDrawingReadPageAfterPage) {
  DrawingMaker whole;
  const PageIndex a = whole.Page("a");
  const ShapeIndex rack = whole.Shape(a, "Rack", "b");
  whole.Shape(a, "Shelf", "", rack);
  const PageIndex b = whole.Page("b");
  const ShapeIndex host = whole.Shape(b, "Host");
  whole.Shape(b, "Card", "a", host);
  whole.Shape(b, "Switch");
  whole.drawing.notes = {{a, "1", "Rack", "", "", true, "r", rack},
                         {b, "5", "Text", "", "", false, "t", kNoShape},
                         {b, "6", "Host", "", "", true, "h", host}};

  Drawing parts;
  for (const PageIndex page : {a, b}) {
    DrawingPart part;
    part.page = whole.drawing.pages[page];
    const ShapeIndex first = whole.drawing.pages[page].shapes.front();
    for (ShapeIndex& shape : part.page.shapes) shape -= first;
    const ShapeIndex end = page == a ? host : static_cast<ShapeIndex>(whole.drawing.shapes.size());
    for (ShapeIndex s = first; s < end; ++s) {
      DrawingShape shape = whole.drawing.shapes[s];
      for (ShapeIndex& child : shape.children) child -= first;
      shape.linkPage = 7;  // whatever the part says, the page it lands on counts
      part.shapes.push_back(shape);
    }
    for (ShapeNote note : whole.drawing.notes) {
      if (note.page != page) continue;
      note.page = 9;
      if (note.shape != kNoShape) note.shape -= first;
      part.notes.push_back(note);
    }
    AppendPart(parts, std::move(part), "d.drawio");
  }

  ASSERT_EQ(parts.pages.size(), 2u);
  for (const PageIndex page : {a, b}) {
    EXPECT_EQ(parts.pages[page].name, whole.drawing.pages[page].name);
    EXPECT_EQ(parts.pages[page].shapes, whole.drawing.pages[page].shapes);
  }
  ASSERT_EQ(parts.shapes.size(), whole.drawing.shapes.size());
  for (std::size_t s = 0; s < parts.shapes.size(); ++s) {
    const DrawingShape& made = parts.shapes[s];
    const DrawingShape& wanted = whole.drawing.shapes[s];
    EXPECT_EQ(made.name, wanted.name);
    EXPECT_EQ(made.children, wanted.children) << made.name;
    EXPECT_EQ(made.link.has_value(), wanted.link.has_value()) << made.name;
    if (wanted.link) {
      EXPECT_EQ(made.linkPage, wanted.linkPage) << made.name;
    }
  }
  ASSERT_EQ(parts.notes.size(), whole.drawing.notes.size());
  for (std::size_t n = 0; n < parts.notes.size(); ++n) {
    EXPECT_EQ(parts.notes[n].page, whole.drawing.notes[n].page) << n;
    EXPECT_EQ(parts.notes[n].shape, whole.drawing.notes[n].shape) << n;
  }
  parts.topLevelPages = PagesNoLinkReaches(parts);
  EXPECT_EQ(TreeOf(BuildProject(parts, "d.drawio")), TreeOf(whole.Build()));
}

// The fields as text, in order: "Vendor=v1 Quantity=2".
std::vector<std::string> FieldTexts(const ShapeFields& fields) {
  std::vector<std::string> texts;
  for (const ShapeField& field : fields)
    texts.push_back(std::string(FieldNameOf(field.field)) + "=" + field.value);
  return texts;
}

// A shape's fields read as the list they were given in, whether they lie in
// place (up to four) or on the heap (a fifth: a field given twice), however
// they were given, and whatever copies and moves the shape goes through.
TEST(ShapeFieldsTest, FieldsKeepTheirOrderInPlaceAndOnTheHeap) {
  for (const std::size_t count : {0u, 1u, 4u, 5u, 9u}) {
    std::vector<ShapeField> given;
    std::vector<std::string> wanted;
    for (std::size_t i = 0; i < count; ++i) {
      // Longer than a string holds in place, so that a copy that shares or a
      // move that loses a text shows.
      given.push_back({static_cast<ReportField>(i % 4), "value " + std::to_string(i) + " " +
                                                           std::string(20, 'x')});
      wanted.push_back(std::string(FieldNameOf(given.back().field)) + "=" + given.back().value);
    }
    ShapeFields pushed;
    for (const ShapeField& field : given) pushed.push_back(field);
    ShapeFields reserved;
    reserved.reserve(count);
    for (const ShapeField& field : given) reserved.emplace_back() = field;
    const ShapeFields taken = std::vector<ShapeField>(given);
    EXPECT_EQ(FieldTexts(pushed), wanted) << count;
    EXPECT_EQ(FieldTexts(reserved), wanted) << count;
    EXPECT_EQ(FieldTexts(taken), wanted) << count;
    EXPECT_EQ(pushed.size(), count);
    EXPECT_EQ(pushed.empty(), count == 0);

    DrawingShape shape;
    shape.fields = pushed;
    std::vector<DrawingShape> shapes;
    for (int i = 0; i < 40; ++i) shapes.push_back(shape);  // copies, moved as the list grows
    DrawingShape moved = std::move(shapes.front());
    DrawingShape assigned;
    assigned = shapes.back();
    EXPECT_EQ(FieldTexts(moved.fields), wanted) << count;
    EXPECT_EQ(FieldTexts(assigned.fields), wanted) << count;
    EXPECT_EQ(FieldTexts(shapes[20].fields), wanted) << count;

    assigned.fields.clear();
    EXPECT_TRUE(assigned.fields.empty());
    assigned.fields.push_back({ReportField::Quantity, "2"});
    EXPECT_THAT(FieldTexts(assigned.fields), ElementsAre("Quantity=2"));
    EXPECT_EQ(FieldTexts(shape.fields), wanted) << "the copy taken from is untouched";
  }
}

// A page of `count` shapes as a part: the first holds the others and a field.
DrawingPart PartOf(std::uint64_t page, std::size_t count) {
  const std::string number = std::to_string(page);
  DrawingPart made;
  made.page.id = made.page.name = std::string("p").append(number);
  for (std::size_t s = 0; s < count; ++s) {
    made.shapes.emplace_back().name = std::string("S").append(number).append(".").append(
        std::to_string(s));
    if (s != 0) made.shapes[0].children.push_back(static_cast<ShapeIndex>(s));
  }
  made.shapes[0].fields = {{ReportField::Vendor, std::string("v").append(number)}};
  made.page.shapes = {0};
  return made;
}

// A reader that says how far it has read lets the drawing take room for its
// shapes in fewer steps, so that the shapes appended later are moved fewer
// times; a hint that is missing, early or wrong changes nothing of what is
// appended. However dense the first pages, the room is never more than a
// few times the shapes held, or a bounded number more (a guess from a dense
// second page of 64 would otherwise set aside room for dozens of times the
// drawing).
TEST(DrawingPartTest, HowFarTheReaderIsSetsTheRoomAsideAndChangesNothingElse) {
  constexpr std::uint64_t kPages = 64;
  struct Case {
    const char* what;
    ReadSoFar (*read)(std::uint64_t page);
    bool fewerMoves;
  };
  const Case cases[] = {
      {"pages of all", [](std::uint64_t page) { return ReadSoFar{page + 1, kPages}; }, true},
      {"bytes of the file",
       [](std::uint64_t page) { return ReadSoFar{(page + 1) * 900, kPages * 900 + 500}; }, true},
      {"nothing known", [](std::uint64_t) { return ReadSoFar{}; }, false},
      {"under a 64th read",
       [](std::uint64_t page) { return ReadSoFar{page + 1, kPages * 64 * 4}; }, false},
      {"more read than all", [](std::uint64_t page) { return ReadSoFar{page + 9, 8}; }, false},
  };
  // The times the drawing's shapes moved to new room, after the first page.
  constexpr std::size_t kDense = 20'000;  // a guess from it: over 1.4 million
  const auto appendAll = [](Drawing& drawing, const Case& c, std::size_t densePage) {
    int moves = 0;
    for (std::uint64_t page = 0; page < kPages; ++page) {
      const DrawingShape* room = drawing.shapes.data();
      AppendPart(drawing, PartOf(page, page == densePage ? kDense : 3), "d.drawio",
                 c.read(page));
      if (page != 0 && drawing.shapes.data() != room) ++moves;
      const std::size_t held = drawing.shapes.size();
      EXPECT_LE(drawing.shapes.capacity(), std::max(4 * held, 2 * held + kGuessedRoomBeyond))
          << c.what << " " << page;
    }
    return moves;
  };
  constexpr std::size_t kNoDensePage = kPages;
  Drawing grown;
  const int movesGrowing = appendAll(grown, cases[2], kNoDensePage);
  std::vector<std::string> wanted;
  for (const Case& c : cases) {
    Drawing drawing;
    const int moves = appendAll(drawing, c, kNoDensePage);
    // Where memory is limited, the room grows as a vector's does.
    EXPECT_EQ(moves < movesGrowing, c.fewerMoves && !MemoryIsLimited()) << c.what;
    std::vector<std::string> made;
    for (const DrawingPage& page : drawing.pages) {
      for (const ShapeIndex top : page.shapes) {
        const DrawingShape& shape = drawing.shapes[top];
        std::string text = page.id + ":" + shape.name + FieldTexts(shape.fields).at(0);
        for (const ShapeIndex child : shape.children) text += "," + drawing.shapes[child].name;
        made.push_back(text);
      }
    }
    ASSERT_EQ(made.size(), kPages) << c.what;
    EXPECT_EQ(made[3], "p3:S3.0Vendor=v3,S3.1,S3.2") << c.what;
    if (wanted.empty()) wanted = made;
    EXPECT_EQ(made, wanted) << c.what;

    Drawing dense;
    appendAll(dense, c, 1);
    EXPECT_EQ(dense.shapes.size(), kDense + 3 * (kPages - 1)) << c.what;
  }
}

// A byte with its high bit set, at every place of texts of every length up
// to past the limit, keeps the text from being taken as short ASCII.
TEST(ShortAsciiTest, FindsAHighByteAnywhere) {
  for (std::size_t size = 0; size <= 66; ++size) {
    const std::string plain(size, 'a');
    EXPECT_EQ(ShortAscii(plain), size <= 64) << size;
    for (std::size_t at = 0; at < size; ++at) {
      std::string text = plain;
      text[at] = '\xE9';
      EXPECT_FALSE(ShortAscii(text)) << size << " " << at;
    }
  }
}

// The first page's shapes become the drawing's own where the part was made
// on the thread that appends it (no second copy of them at once); a part
// made on another thread has its shapes moved into room of this thread's,
// but where memory is limited (where the copy could pass the limit).
TEST(DrawingPartTest, TheFirstPageMadeOnThisThreadIsTakenNotCopied) {
  DrawingPart here = PartOf(0, 5);
  const DrawingShape* const hereRoom = here.shapes.data();
  Drawing drawing;
  AppendPart(drawing, std::move(here), "d.drawio", {1, 2});
  EXPECT_EQ(drawing.shapes.data(), hereRoom);
  AppendPart(drawing, PartOf(1, 5), "d.drawio", {2, 2});
  ASSERT_EQ(drawing.shapes.size(), 10u);
  EXPECT_EQ(drawing.shapes[9].name, "S1.4");
  EXPECT_EQ(drawing.shapes[5].children, (std::vector<ShapeIndex>{6, 7, 8, 9}));

  std::optional<DrawingPart> there;
  std::thread([&] { there = PartOf(0, 5); }).join();
  const DrawingShape* const thereRoom = there->shapes.data();
  Drawing apart;
  AppendPart(apart, std::move(*there), "d.drawio", {1, 2});
  EXPECT_EQ(apart.shapes.data() == thereRoom, MemoryIsLimited());
  ASSERT_EQ(apart.shapes.size(), 5u);
  EXPECT_EQ(apart.shapes[0].children, (std::vector<ShapeIndex>{1, 2, 3, 4}));
  EXPECT_EQ(FieldTexts(apart.shapes[0].fields), std::vector<std::string>{"Vendor=v0"});
}

}  // namespace
}  // namespace crg::import
