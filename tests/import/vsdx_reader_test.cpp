// Visio packages broken one part at a time, and parts found by their
// relationships wherever they lie.
#include "import/vsdx/vsdx_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "import/drawing/drawing.h"
#include "import/drawing/xml_memory.h"
#include "import/project_loader.h"
#include "import/vsdx/vsdx_text.h"
#include "import/vsdx/zip_package.h"
#include "support/drawing_dump.h"
#include "support/test_support.h"
#include "support/zip_writer.h"

namespace crg::import {
namespace {

using ::testing::HasSubstr;
using testing::ScratchDir;
using testing::SourcePath;
using testing::ZipEntry;

using Entries = std::vector<ZipEntry>;

// The parts of a fixture of tests/e2e/fixtures/vsdx/, over the common ones.
Entries FixtureParts(const std::string& fixture) {
  const auto folder = SourcePath("tests/e2e/fixtures/vsdx");
  return testing::EntriesOfFolders({folder / "common", folder / fixture});
}

ZipEntry& Part(Entries& entries, const std::string& name) {
  const auto found =
      std::ranges::find_if(entries, [&](const ZipEntry& entry) { return entry.name == name; });
  if (found == entries.end()) throw std::runtime_error("the fixture has no part " + name);
  return *found;
}

void Remove(Entries& entries, const std::string& name) {
  std::erase_if(entries, [&](const ZipEntry& entry) { return entry.name == name; });
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no " + from + " in the part");
  text.replace(at, from.size(), to);
}

// Names of the top-level nodes, in order, of the project that `path` holds.
std::vector<std::string> TopLevelNames(const std::string& path) {
  const ProjectModel model = LoadProject(path);
  std::vector<std::string> names;
  for (const NodeIndex node : model.diagrams[kTopLevelDiagram].nodes) {
    names.emplace_back(NameOf(model, node));
  }
  return names;
}

TEST(VsdxDrawingTest, PartsAreFoundByTheirRelationshipsWhereverTheyLie) {
  // The fixture's parts moved to other folders and names, reached through
  // absolute targets, targets that climb with "..", and a %-escaped target
  // whose entry the zip stores unescaped.
  Entries moved;
  for (ZipEntry entry : FixtureParts("inheritance")) {
    std::string& name = entry.name;
    if (name.starts_with("visio/")) name = "drawing/" + name.substr(6);
    if (name == "drawing/document.xml") name = "drawing/main.xml";
    if (name == "drawing/_rels/document.xml.rels") name = "drawing/_rels/main.xml.rels";
    if (name == "drawing/pages/page1.xml") name = "sheets/first page.xml";
    moved.push_back(std::move(entry));
  }
  Replace(Part(moved, "_rels/.rels").bytes, "Target=\"visio/document.xml\"",
          "Target=\"/drawing/main.xml\"");
  Replace(Part(moved, "drawing/pages/_rels/pages.xml.rels").bytes, "Target=\"page1.xml\"",
          "Target=\"../../sheets/./first%20page.xml\"");
  ScratchDir dir;
  testing::WriteZip(dir / "moved.vsdx", moved);
  testing::WriteZip(dir / "original.vsdx", FixtureParts("inheritance"));
  EXPECT_EQ(TopLevelNames((dir / "moved.vsdx").string()),
            TopLevelNames((dir / "original.vsdx").string()));
  EXPECT_THAT(TopLevelNames((dir / "moved.vsdx").string()),
              ::testing::ElementsAre("Router", "Core switch", "Switch", "Firewall"));
}

TEST(VsdxDrawingTest, IsRecognisedByItsContentWhateverItsName) {
  ScratchDir dir;
  testing::WriteZip(dir / "network.grl", FixtureParts("connector"));
  EXPECT_THAT(TopLevelNames((dir / "network.grl").string()),
              ::testing::ElementsAre("Router West", "Router East"));
}

// A field of a zip entry's local header and of its central directory entry,
// by offset (the method's two bytes are added to with the next two, as no
// carry reaches them).
struct ZipField {
  std::size_t local;
  std::size_t central;
};
constexpr ZipField kMethod{8, 10}, kCrc{14, 16}, kSize{22, 24};

// Adds `delta` to the four bytes at `at`, little-endian.
void AddTo(std::string& zip, std::size_t at, int delta) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(zip[at + i]);
  value += static_cast<std::uint32_t>(delta);
  for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>(value >> (8 * i));
}

// Adds `delta` to a field of the entry named `name`, in both its headers.
void AddToEntry(std::string& zip, const std::string& name, ZipField field, int delta) {
  const std::size_t local = zip.find(std::string("PK\x03\x04", 4));
  const std::size_t central = zip.find("PK\x01\x02");
  std::size_t found = 0;
  for (std::size_t at = local; at < central; at = zip.find(std::string("PK\x03\x04", 4), at + 4)) {
    if (zip.compare(at + 30, name.size(), name) == 0) {
      AddTo(zip, at + field.local, delta);
      ++found;
      break;
    }
  }
  for (std::size_t at = central; at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    if (zip.compare(at + 46, name.size(), name) == 0) {
      AddTo(zip, at + field.central, delta);
      ++found;
      break;
    }
  }
  if (found != 2) throw std::runtime_error("the zip has no entry " + name);
}

const std::string kPageType = "http://schemas.microsoft.com/visio/2010/relationships/page";

// The drawing read page after page, and on four threads, with and without
// the notes: the same drawing, or the same message.
std::string ReadEitherWay(const std::string& path) {
  std::string first;
  for (const bool explain : {false, true}) {
    for (const unsigned threads : {0u, 4u}) {
      std::string read;
      ReadOptions options;
      options.explain = explain;
      options.threads = threads;
      try {
        read = testing::DrawingDump(ReadVsdxDrawing(path, options));
      } catch (const Error& e) {
        read = std::string("error: ") + e.what();
      }
      if (threads == 0) {
        first = read;
      } else {
        EXPECT_EQ(read, first) << path << (explain ? " with notes" : "");
      }
    }
  }
  return first;
}

TEST(VsdxDrawingTest, EveryFixtureReadsTheSameOnSeveralThreads) {
  std::size_t read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(CRG_VSDX_FIXTURES)) {
    if (entry.path().extension() != ".vsdx") continue;
    ReadEitherWay(entry.path().string());
    ++read;
  }
  EXPECT_GT(read, 10u);
}

// A shape's data rows over its master's (the router's: Manufacturer,
// ProductNumber, PartNumber): the first row of a name counts whatever its
// case, a row without a Value cell leaves the master's value, an unset value
// is not inherited, and a row far down a long section is found as well.
TEST(VsdxDrawingTest, AShapesDataRowsAreTheFirstOfEachNameElseTheMasters) {
  const auto shape = [](const std::string& id, const std::string& rows) {
    return "<Shape ID=\"" + id + "\" Type=\"Shape\" Master=\"2\"><Section N=\"Property\">" + rows +
           "</Section><Text>Shape " + id + "</Text></Shape>";
  };
  const auto row = [](const std::string& name, const std::string& cells) {
    return "<Row N=\"" + name + "\">" + cells + "</Row>";
  };
  const auto value = [](const std::string& v) { return "<Cell N=\"Value\" V=\"" + v + "\"/>"; };
  std::string manyRows;
  for (int i = 0; i < 20; ++i) manyRows += row("Extra" + std::to_string(i), value("x"));
  const std::string shapes =
      shape("1", row("Manufacturer", "<Cell N=\"Label\" V=\"Maker\"/>")) +
      shape("2", row("model", value("First")) + row("MODEL", value("Second"))) +
      shape("3", manyRows + row("vendor", value("Far Vendor")) + row("Vendor", value("No"))) +
      shape("4", row("Manufacturer", "<Cell N=\"Value\" V=\"0\" F=\"No Formula\"/>") +
                     row("PartNumber", "<Cell N=\"Value\" V=\"PN\"/><Cell N=\"Value\" V=\"No\"/>") +
                     row("ProductNumber", "<Cell N=\"Value\" V=\"\"/>"));
  Entries entries = FixtureParts("override");
  Part(entries, "visio/pages/page1.xml").bytes =
      "<PageContents xmlns=\"http://schemas.microsoft.com/office/visio/2012/main\"><Shapes>" +
      shapes + "</Shapes></PageContents>";
  ScratchDir dir;
  testing::WriteZip(dir / "rows.vsdx", entries);
  const std::string read = ReadEitherWay((dir / "rows.vsdx").string());
  for (const std::string shown : {
           "shape Shape 1 (text) fields Manufacturer=Acme Networks Model/Feature=AR-4400 children",
           "shape Shape 2 (text) fields Manufacturer=Acme Networks Model/Feature=First children",
           "shape Shape 3 (text) fields Manufacturer=Acme Networks Vendor=Far Vendor "
           "Model/Feature=AR-4400 children",
           "shape Shape 4 (text) fields Model/Feature=PN children",
       }) {
    EXPECT_THAT(read, HasSubstr(shown));
  }
}

// A shape's attributes are known by their whole local names: a name that
// only begins like ID, Master, MasterShape or Del, or that holds one after a
// second prefix, is another attribute.
TEST(VsdxDrawingTest, AShapesAttributesAreKnownByTheirWholeLocalNames) {
  struct Case {
    std::string attributes;  // of the shape "Shape 1", whose master would give it fields
    std::string shown;       // what the drawing's dump says of it
  };
  const std::string router = "note 0 7 | Shape 1 | master \"Router\"";
  const std::string noMaster = "note 0 7 | Shape 1 | no master";
  const std::string gone =
      "page Page-1 | Page-1 nodes 0 labelled 0 pictures 0 shapes []\ntop [0 ]\n";
  const std::vector<Case> cases = {
      {"ID=\"7\" Master=\"2\"", router},
      {"IDx=\"9\" ID=\"7\" Master=\"2\"", router},
      {"a:b:ID=\"9\" ID=\"7\" Master=\"2\"", router},
      {"v:ID=\"7\" ID=\"9\" Master=\"2\"", router},
      {"ID=\"7\" Mastery=\"2\"", noMaster},
      {"ID=\"7\" Maste=\"2\"", noMaster},
      {"ID=\"7\" a:b:Master=\"2\"", noMaster},
      {"ID=\"7\" v:Master=\"2\"", router},
      {"ID=\"7\" MasterShapes=\"2\" Master=\"2\"", router},
      {"ID=\"7\" Master=\"2\" Delete=\"1\"", router},
      {"ID=\"7\" Master=\"2\" De=\"1\"", router},
      {"ID=\"7\" Master=\"2\" Del=\"1\"", gone},
      {"ID=\"7\" Master=\"2\" v:Del=\"1\"", gone},
  };
  for (const Case& c : cases) {
    Entries entries = FixtureParts("override");
    Part(entries, "visio/pages/page1.xml").bytes =
        "<PageContents xmlns=\"http://schemas.microsoft.com/office/visio/2012/main\"><Shapes>"
        "<Shape " +
        c.attributes +
        " Type=\"Shape\"><Text>Shape 1</Text></Shape>"
        "</Shapes></PageContents>";
    ScratchDir dir;
    testing::WriteZip(dir / "attributes.vsdx", entries);
    const std::string read = ReadEitherWay((dir / "attributes.vsdx").string());
    if (c.shown == gone) {
      EXPECT_EQ(read, gone) << c.attributes;
    } else {
      EXPECT_THAT(read, HasSubstr(c.shown)) << c.attributes;
    }
  }
}

// The XML with the prefix "v:" before every element and attribute name of
// its tags (declarations and the like left as they are).
std::string Prefixed(const std::string& xml) {
  std::string out;
  bool inTag = false;
  bool nameNext = false;  // a name may start at the next character
  char quote = 0;
  for (std::size_t i = 0; i < xml.size(); ++i) {
    const char c = xml[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (!inTag) {
      inTag = c == '<' && i + 1 < xml.size() && xml[i + 1] != '?' && xml[i + 1] != '!';
      nameNext = inTag;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      inTag = false;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      nameNext = true;
    } else if (nameNext && std::isalpha(static_cast<unsigned char>(c))) {
      out += "v:";
      nameNext = false;
    } else if (c != '/') {
      nameNext = false;
    }
    out += c;
  }
  return out;
}

// Elements and attributes are known by their local names: a drawing whose
// pages and masters write a prefix before every name reads as the same
// drawing, or fails with the same message, fixture by fixture.
TEST(VsdxDrawingTest, NamesReadTheSameWithAPrefix) {
  std::size_t read = 0;
  for (const auto& folder :
       std::filesystem::directory_iterator(SourcePath("tests/e2e/fixtures/vsdx"))) {
    const std::string fixture = folder.path().filename().string();
    if (!folder.is_directory() || fixture == "common") continue;
    Entries entries = FixtureParts(fixture);
    Entries prefixed = entries;
    std::size_t changed = 0;
    for (ZipEntry& entry : prefixed) {
      // The pages and masters, not their lists or relationships.
      const bool shapes =
          (entry.name.starts_with("visio/pages/") || entry.name.starts_with("visio/masters/")) &&
          !entry.name.ends_with("s.xml") && !entry.name.ends_with(".rels");
      if (!shapes) continue;
      entry.bytes = Prefixed(entry.bytes);
      ++changed;
    }
    ASSERT_GT(changed, 0u) << fixture;
    ScratchDir plainDir;
    ScratchDir prefixedDir;
    testing::WriteZip(plainDir / "drawing.vsdx", entries);
    testing::WriteZip(prefixedDir / "drawing.vsdx", prefixed);
    const std::string plain = ReadEitherWay((plainDir / "drawing.vsdx").string());
    std::string other = ReadEitherWay((prefixedDir / "drawing.vsdx").string());
    const std::string otherPath = (prefixedDir / "drawing.vsdx").string();
    for (auto at = other.find(otherPath); at != std::string::npos; at = other.find(otherPath)) {
      other.replace(at, otherPath.size(), (plainDir / "drawing.vsdx").string());
    }
    EXPECT_EQ(other, plain) << fixture;
    ++read;
  }
  EXPECT_GT(read, 10u);
}

// A drawing of many pages, made of the pages of single-page fixtures, with
// faults on two of its pages: the fault of the first page in page order is
// the one said, whatever the threads.
TEST(VsdxDrawingTest, AFaultOfTheFirstBrokenPageIsSaidOnSeveralThreads) {
  const std::vector<std::string> fixtures = {"group",    "rack_units", "inheritance", "connector",
                                             "override", "unset",      "callouts"};
  Entries entries = FixtureParts("group");
  Remove(entries, "visio/pages/page1.xml");
  std::string list =
      "<Pages xmlns=\"http://schemas.microsoft.com/office/visio/2012/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
  std::string rels =
      "<Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  constexpr int kPages = 21;
  for (int p = 1; p <= kPages; ++p) {
    const std::string n = std::to_string(p);
    list += "<Page ID=\"" + n + "\" Name=\"Page-" + n + "\"><Rel r:id=\"rId" + n + "\"/></Page>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kPageType + "\" Target=\"page" + n +
            ".xml\"/>";
    Entries fixture = FixtureParts(fixtures[static_cast<std::size_t>(p) % fixtures.size()]);
    entries.push_back(
        {"visio/pages/page" + n + ".xml", Part(fixture, "visio/pages/page1.xml").bytes});
  }
  Part(entries, "visio/pages/pages.xml").bytes = list + "</Pages>";
  Part(entries, "visio/pages/_rels/pages.xml.rels").bytes = rels + "</Relationships>";

  const auto malformed = [](std::string& page) { Replace(page, "</Shapes>", "</Shapez>"); };
  const auto unknownMaster = [](std::string& page) {
    Replace(page, "<Shapes>", "<Shapes><Shape ID=\"99\" Master=\"77\"/>");
  };
  struct Case {
    std::string title;
    std::function<void(Entries&)> breakIt;
    std::function<void(std::string& zip)> breakZip;
    std::string message;  // after "Project "<path>"", empty where the drawing reads
  };
  const auto page = [](Entries& e, int p) -> std::string& {
    return Part(e, "visio/pages/page" + std::to_string(p) + ".xml").bytes;
  };
  const std::vector<Case> cases = {
      {"Sound", {}, {}, ""},
      {"MalformedThenUnknownMaster",
       [&](Entries& e) {
         malformed(page(e, 6));
         unknownMaster(page(e, 15));
       },
       {},
       ": part \"visio/pages/page6.xml\": not well-formed XML at line "},
      {"UnknownMasterThenMalformed",
       [&](Entries& e) {
         unknownMaster(page(e, 9));
         malformed(page(e, 10));
       },
       {},
       ": part \"visio/pages/page9.xml\": shape 99 names master 77, which the drawing does not "
       "have"},
      {"WrongCrcThenMalformed", [&](Entries& e) { malformed(page(e, 18)); },
       [](std::string& zip) { AddToEntry(zip, "visio/pages/page12.xml", kCrc, 1); },
       ": part \"visio/pages/page12.xml\": cannot be unpacked: CRC error"},
      {"BrokenMasterThenMalformed",
       [&](Entries& e) {
         Part(e, "visio/masters/rack.xml").bytes = "<MasterContents>";
         malformed(page(e, 20));
       },
       {},
       ": part \"visio/masters/rack.xml\": not well-formed XML at line 1, column 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ScratchDir dir;
    const std::string path = (dir / "pages.vsdx").string();
    Entries broken = entries;
    if (c.breakIt) c.breakIt(broken);
    testing::WriteZip(path, broken);
    if (c.breakZip) {
      std::string zip = testing::ReadFileBytes(path);
      c.breakZip(zip);
      testing::WriteFileBytes(path, zip);
    }
    const std::string read = ReadEitherWay(path);
    if (c.message.empty()) {
      EXPECT_THAT(read, HasSubstr("page Page-21 | Page-21"));
    } else {
      EXPECT_THAT(read, HasSubstr("error: Project " + Quoted(path) + c.message));
    }
  }
}

struct BadPackage {
  std::string title;
  std::function<void(Entries&)> breakIt;  // empty: the file is `bytes`, not a zip
  std::string message;                    // after `Project "<path>"`
  std::string bytes = {};
  std::string fileName = "drawing.vsdx";
};

// The group fixture with the value of its second shelf's Model made `value`.
void BreakShelfModel(Entries& entries, const std::string& value) {
  Replace(Part(entries, "visio/pages/page1.xml").bytes, "V=\"SH-2U\"", "V=\"" + value + "\"");
}

class VsdxBadInputTest : public ::testing::TestWithParam<BadPackage> {};

TEST_P(VsdxBadInputTest, NamesTheFileAndThePart) {
  ScratchDir dir;
  const std::string path = (dir / GetParam().fileName).string();
  if (GetParam().breakIt) {
    Entries entries = FixtureParts("group");
    GetParam().breakIt(entries);
    testing::WriteZip(path, entries);
  } else {
    testing::WriteFileBytes(path, GetParam().bytes);
  }
  try {
    LoadProject(path);
    FAIL() << "loaded";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("Project " + Quoted(path) + GetParam().message));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VsdxBadInputTest,
    ::testing::Values(
        BadPackage{"NotAZip", {}, " is not a zip archive (Not a zip archive)", "Visio? No."},
        BadPackage{"TruncatedZip", {}, " is not a zip archive (", std::string("PK\x03\x04", 4)},
        BadPackage{"OldBinaryFormat",
                   {},
                   " is in an old binary format (a compound file, as Visio's .vsd drawings "
                   "are), which cannot be read: open the drawing in Visio and save it as a .vsdx "
                   "drawing",
                   std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'),
                   "drawing.vsd"},
        BadPackage{"AZipThatIsNoPackage", [](Entries& e) { Remove(e, "_rels/.rels"); },
                   ": part \"_rels/.rels\": missing from the package: the zip is not a Visio "
                   "drawing"},
        BadPackage{"APackageThatIsNoVisioDrawing",
                   [](Entries& e) {
                     Replace(Part(e, "_rels/.rels").bytes, "visio/2010/relationships/document",
                             "officeDocument/2006/relationships/officeDocument");
                   },
                   ": part \"_rels/.rels\": names no Visio document: the zip is not a Visio "
                   "drawing"},
        BadPackage{"DocumentMissing", [](Entries& e) { Remove(e, "visio/document.xml"); },
                   ": part \"visio/document.xml\": missing from the package (\"_rels/.rels\" "
                   "names it)"},
        BadPackage{"MasterPartMissing", [](Entries& e) { Remove(e, "visio/masters/rack.xml"); },
                   ": part \"visio/masters/rack.xml\": missing from the package "
                   "(\"visio/masters/_rels/masters.xml.rels\" names it)"},
        BadPackage{"NoPageList",
                   [](Entries& e) {
                     Replace(Part(e, "visio/_rels/document.xml.rels").bytes, "relationships/pages",
                             "relationships/windows");
                   },
                   ": part \"visio/_rels/document.xml.rels\": names no page list"},
        BadPackage{"BrokenRelationship",
                   [](Entries& e) {
                     Replace(Part(e, "visio/pages/pages.xml").bytes, "r:id=\"rId1\"",
                             "r:id=\"rId9\"");
                   },
                   ": part \"visio/pages/_rels/pages.xml.rels\": has no relationship \"rId9\" "
                   "of type \"" +
                       kPageType + "\", which page \"Page-1\" in \"visio/pages/pages.xml\" names"},
        BadPackage{"PageWithoutRel",
                   [](Entries& e) {
                     Replace(Part(e, "visio/pages/pages.xml").bytes, "<Rel r:id=\"rId1\"/>", "");
                   },
                   ": part \"visio/pages/pages.xml\": page \"Page-1\" has no Rel with an r:id"},
        BadPackage{"NoPages",
                   [](Entries& e) {
                     std::string& list = Part(e, "visio/pages/pages.xml").bytes;
                     list = list.substr(0, list.find("<Page ")) + "</Pages>";
                   },
                   ": part \"visio/pages/pages.xml\": lists no pages"},
        BadPackage{"MalformedPage",
                   [](Entries& e) {
                     Replace(Part(e, "visio/pages/page1.xml").bytes, "<Text>Rack A</Text>",
                             "<Text>Rack A</Txet>");
                   },
                   ": part \"visio/pages/page1.xml\": not well-formed XML at line 8, column 21: "
                   "Start-end tags mismatch"},
        BadPackage{"MalformedRelationships",
                   [](Entries& e) { Part(e, "visio/_rels/document.xml.rels").bytes = "<Rel"; },
                   ": part \"visio/_rels/document.xml.rels\": not well-formed XML at line 1, "
                   "column 4: Error parsing start element tag"},
        BadPackage{"WrongRootElement",
                   [](Entries& e) { Part(e, "visio/pages/page1.xml").bytes = "<MasterContents/>"; },
                   ": part \"visio/pages/page1.xml\": the root element is \"MasterContents\", "
                   "not \"PageContents\""},
        BadPackage{"UnknownMaster",
                   [](Entries& e) {
                     Replace(Part(e, "visio/pages/page1.xml").bytes, "Master=\"5\"",
                             "Master=\"55\"");
                   },
                   ": part \"visio/pages/page1.xml\": shape 1 (\"Rack.1\") names master 55, "
                   "which the drawing does not have"},
        BadPackage{"UnknownMasterShape",
                   [](Entries& e) {
                     Replace(Part(e, "visio/pages/page1.xml").bytes, "MasterShape=\"6\"",
                             "MasterShape=\"66\"");
                   },
                   ": part \"visio/pages/page1.xml\": shape 2 names shape 66 of master 5 "
                   "(\"Rack\"), which the master does not have"},
        // A field's value is checked as the file gives it, however short or
        // long, wherever the bad byte lies.
        BadPackage{"FieldWithInvalidUtf8", [](Entries& e) { BreakShelfModel(e, "Caf\xC3("); },
                   ": page \"Page-1\", shape 4: its Model is not valid UTF-8 text (the byte "
                   "\\xC3 at byte 4)"},
        BadPackage{"FieldOf64BytesWithABadLastByte",
                   [](Entries& e) { BreakShelfModel(e, std::string(63, 'a') + "\xFF"); },
                   ": page \"Page-1\", shape 4: its Model is not valid UTF-8 text (the byte "
                   "\\xFF at byte 64)"},
        BadPackage{"LongFieldWithABadByteLate",
                   [](Entries& e) { BreakShelfModel(e, std::string(100, 'a') + "\xE9"); },
                   ": page \"Page-1\", shape 4: its Model is not valid UTF-8 text (the byte "
                   "\\xE9 at byte 101)"},
        BadPackage{"FieldOverTheTextLimit",
                   [](Entries& e) { BreakShelfModel(e, std::string(kMaxTextBytes + 1, 'a')); },
                   ": page \"Page-1\", shape 4: its Model is longer than the limit of 1 MiB "
                   "(1048577 bytes)"},
        BadPackage{"PartOverTheSizeCap",
                   [](Entries& e) {
                     Part(e, "visio/masters/switch.xml").bytes.assign(kPartSizeCap + 1, ' ');
                   },
                   ": part \"visio/masters/switch.xml\": larger than the limit of 256 MiB once "
                   "unpacked"}),
    [](const auto& instance) { return instance.param.title; });

// A shown text as a name: trimmed, a run of blanks kept as it is unless it
// holds a line break (then one space), whatever the break.
TEST(VsdxTextTest, NameFromTextTrimsAndJoinsLines) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Router", "Router"},
      {"  Core\tswitch  ", "Core\tswitch"},
      {"Dev  Machine", "Dev  Machine"},
      {"Dev \n Machine\r\nt3", "Dev Machine t3"},
      {"Rack\xE2\x80\xA8"
       "A\xE2\x80\xA9\vB",
       "Rack A B"},
      {"caf\xC3\xA9 \xE2\x80\x94 \xE2\x80", "caf\xC3\xA9 \xE2\x80\x94 \xE2\x80"},
      {"\n\f", ""},
      {"", ""},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(vsdx::NameFromText(text), name) << text;
}

// Caps far below the real ones, to show that the total of all parts is held too.
TEST(ZipPackageTest, UnpackedPartsTogetherAreCapped) {
  ScratchDir dir;
  testing::WriteZip(dir / "parts.zip",
                    {{"a", std::string(600, 'a')}, {"b", std::string(600, 'b')}});
  ZipPackage package((dir / "parts.zip").string(), 1000, 1000);
  EXPECT_EQ(package.ReadPart("a").size(), 600u);
  try {
    package.ReadPart("b");
    FAIL() << "read";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr(": part \"b\": brings the unpacked parts over the limit of "
                                    "1000 bytes for one package"));
  }
}

// A part whose packed bytes are broken, or that the zip's headers describe
// wrongly, keeps the zip reader's message, whichever decoder meets it first;
// an intact one reads back as written, and so does one whose declared size
// is wrong (the zip reader reads what the stream holds).
TEST(ZipPackageTest, BrokenEntriesKeepTheZipReadersMessage) {
  struct Case {
    std::string title;
    std::optional<ZipField> field;  // added to in both headers; none: the packed data broken
    int delta;
    std::string problem;  // after "Project "<path>"", empty where the part reads back
  };
  const std::vector<Case> cases = {
      {"Intact", kCrc, 0, ""},
      {"WrongCrc", kCrc, 1, ": part \"a\": cannot be unpacked: CRC error"},
      {"BrokenStream", std::nullopt, 0, ": part \"a\": cannot be unpacked: Zlib error: data error"},
      {"SizeDeclaredLarger", kSize, 10, ""},
      {"SizeDeclaredSmaller", kSize, -10, ""},
      {"UnknownMethod", kMethod, 99 - 8, " is not a zip archive (Zip archive inconsistent)"},
  };
  std::string text;
  for (int i = 0; i < 200; ++i) text += "<row n=\"" + std::to_string(i * 7919 % 1000) + "\"/>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ScratchDir dir;
    const auto path = dir / "parts.zip";
    testing::WriteZip(path, {{"a", text}});
    std::string zip = testing::ReadFileBytes(path);
    ASSERT_EQ(zip.compare(0, 4, "PK\x03\x04"), 0);
    if (c.field) {
      AddToEntry(zip, "a", *c.field, c.delta);
    } else {
      const auto twoBytes = [&](std::size_t at) {
        return static_cast<unsigned char>(zip[at]) |
               static_cast<std::size_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
      };
      // The first byte of the packed data: a final block of the undefined type 3.
      zip[30 + twoBytes(26) + twoBytes(28)] = '\x07';
    }
    testing::WriteFileBytes(path, zip);
    try {
      ZipPackage package(path.string());
      EXPECT_EQ(package.ReadPart("a"), text);
      EXPECT_EQ(c.problem, "");
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), "Project " + Quoted(path.string()) + c.problem);
    }
  }
}

// The message of a part read while pugixml is given an allocator that fails.
std::string MessageWhenMemoryRunsOut(const ScratchDir& dir) {
  std::string items;
  for (int i = 0; i < 1000; ++i) items += "<item n=\"" + std::to_string(i) + "\"/>";
  testing::WriteZip(dir / "parts.zip", {{"a.xml", "<list>" + items + "</list>"}});
  ZipPackage package((dir / "parts.zip").string());
  const auto allocate = pugi::get_memory_allocation_function();
  pugi::set_memory_management_functions([](std::size_t) -> void* { return nullptr; },
                                        pugi::get_memory_deallocation_function());
  std::string message;
  try {
    package.ReadXmlPart("a.xml");
  } catch (const Error& e) {
    message = e.what();
  }
  pugi::set_memory_management_functions(allocate, pugi::get_memory_deallocation_function());
  return message;
}

// Running out of memory while a part is parsed is said as such, not as XML
// that is not well-formed, and not as the XML memory cap: also after a part
// made apart was refused for the cap (and read again, as a page on a thread
// is), which must leave no refusal behind for a later parse to be told by.
TEST(ZipPackageTest, RunningOutOfMemoryWhileAPartIsParsedSaysSo) {
  for (const bool refusedApartBefore : {false, true}) {
    SCOPED_TRACE(refusedApartBefore ? "after a part apart refused for the cap" : "first");
    if (refusedApartBefore) {
      ZipPackage::PackedPart packed;
      packed.usable = true;
      packed.size = kXmlMemoryCap + 1;
      ZipPackage::Decoder decoder;
      EXPECT_FALSE(ZipPackage::ParseXmlApart(packed, decoder).has_value());
    }
    ScratchDir dir;
    EXPECT_EQ(MessageWhenMemoryRunsOut(dir), "Out of memory while reading project " +
                                                 Quoted((dir / "parts.zip").string()) +
                                                 ": part \"a.xml\"");
  }
}

}  // namespace
}  // namespace crg::import
