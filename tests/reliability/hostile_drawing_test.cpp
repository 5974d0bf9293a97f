// Drawings made to hurt: made of tiny elements, with huge texts, pages by the
// hundred thousand, links that double on every page, containers nested deep,
// broken text. One row per case; each runs configreport-cli on a generated
// drawing as a child process and checks how it ends, what it says, that the
// earlier report is kept, and that it ends in a time that only a step
// quadratic in the input (or worse) could pass; the cases about memory run
// under a limit of the child's address space.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/child_process.h"
#include "support/drawio_writer.h"
#include "support/test_support.h"
#include "support/zip_writer.h"

namespace crg {
namespace {

using ::testing::HasSubstr;
using testing::ReadFileBytes;
using testing::ScratchDir;
using testing::WriteFileBytes;
using testing::ZipEntry;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer reserves far more address space than any limit a row sets,
// and runs everything several times slower.
constexpr bool kAddressSpaceCanBeLimited = false;
constexpr double kSlowdown = 6;
#else
constexpr bool kAddressSpaceCanBeLimited = true;
constexpr double kSlowdown = 1;
#endif

// ---- diagrams.net ----------------------------------------------------------

const std::string kLayers = R"(<mxCell id="0"/><mxCell id="1" parent="0"/>)";

std::string Model(const std::string& cells) {
  return "<mxGraphModel><root>" + kLayers + cells + "</root></mxGraphModel>";
}

std::string DrawioPage(const std::string& id, const std::string& content) {
  return R"(<diagram id=")" + id + R"(" name=")" + id + R"(">)" + content + "</diagram>";
}

std::string Object(const std::string& id, const std::string& parent, const std::string& more) {
  return R"(<object id=")" + id + R"(" )" + more + R"(><mxCell vertex="1" parent=")" + parent +
         R"("/></object>)";
}

// One large page (300,000 cells, 30,000 of them nodes), then 200,000 empty
// ones.
std::string BigPageThenEmptyPages() {
  std::string cells;
  for (int i = 0; i < 300'000; ++i) {
    std::string id = "r";
    id += std::to_string(i);
    cells += i % 10 == 0 ? Object(id, "1", R"(label="Router" Model="R-1")")
                         : R"(<mxCell id=")" + id + R"(" vertex="1" parent="1"/>)";
  }
  std::string file = "<mxfile>" + DrawioPage("big", Model(cells));
  for (int i = 0; i < 200'000; ++i)
    file += std::string(R"(<diagram id="e)") + std::to_string(i) + R"("/>)";
  return file + "</mxfile>";
}

// 30,000 containers, each inside the one before, each holding a node whose
// label's placeholder no container fills.
std::string PlaceholdersUnderNestedContainers() {
  std::string cells;
  std::string parent = "1";
  for (int i = 0; i < 30'000; ++i) {
    std::string box = "c";
    box += std::to_string(i);
    std::string node = "n";
    node += std::to_string(i);
    cells += Object(box, parent, R"(label="" note="box")");
    cells += Object(node, box, R"(label="%missing%" placeholders="1" Model="M-1")");
    parent = box;
  }
  return "<mxfile>" + DrawioPage("p", Model(cells)) + "</mxfile>";
}

std::string LabelOfAmpersands(std::size_t count) {
  return "<mxfile>" +
         DrawioPage("p", Model(R"(<object id="r" label=")" + std::string(count, '&') +
                               R"(" Model="M"><mxCell vertex="1" parent="1" style="html=1"/>)"
                               R"(</object>)")) +
         "</mxfile>";
}

// An unlabelled picture, named by the text beside it, on page "p", and an
// unlabelled router, named by its layer, on page "q"; the two texts of the
// given lengths.
std::string NamesBesideOf(std::size_t besideBytes, std::size_t layerBytes) {
  const std::string picture =
      R"(<mxCell id="pic" vertex="1" parent="1" style="shape=image;image=data:image/png,AAAA;">)"
      R"(<mxGeometry width="40" height="40" as="geometry"/></mxCell>)"
      R"(<mxCell id="t" vertex="1" parent="1" style="text;html=1;" value=")" +
      std::string(besideBytes, 'x') +
      R"("><mxGeometry y="45" width="40" height="20" as="geometry"/></mxCell>)";
  const std::string router = R"(<mxCell id="L" parent="0" value=")" + std::string(layerBytes, 'y') +
                             R"("/><mxCell id="r" vertex="1" parent="L")"
                             R"( style="shape=mxgraph.cisco.routers.router;"/>)";
  return "<mxfile>" + DrawioPage("p", Model(picture)) + DrawioPage("q", Model(router)) +
         "</mxfile>";
}

// 30 pages, each linking twice to the next.
std::string LinksThatDouble() {
  std::string file = "<mxfile>";
  for (int page = 0; page < 30; ++page) {
    std::string cells;
    if (page + 1 < 30) {
      for (const char* copy : {"a", "b"}) {
        cells += Object(std::string(copy) + std::to_string(page), "1",
                        std::string(R"(label="Hub" Model="H" link="data:page/id,p)") +
                            std::to_string(page + 1) + R"(")");
      }
    } else {
      cells = Object("end", "1", R"(label="Card" Model="C")");
    }
    file += DrawioPage(std::string("p") + std::to_string(page), Model(cells));
  }
  return file + "</mxfile>";
}

// `pages` compressed pages of `bytes` bytes each once unpacked, most of them
// an attribute that nothing reads.
std::string CompressedPages(std::size_t bytes, int pages) {
  const std::string cells = Object("r", "1", R"(label="Router" Model="R-1")");
  const std::string packed =
      testing::PackedPage(R"(<mxGraphModel filler=")" + std::string(bytes - 200, 'x') +
                          R"("><root>)" + kLayers + cells + "</root></mxGraphModel>");
  std::string file = "<mxfile>";
  for (int page = 0; page < pages; ++page)
    file += DrawioPage(std::string("p") + std::to_string(page), packed);
  return file + "</mxfile>";
}

// Six compressed pages of 250 MiB each once unpacked, the fifth past the
// limit of all pages, then a page that is not well-formed: laid out plainly,
// or with `afterRoot` (a comment) after the root's start.
std::string PastTheUnpackLimitThenNotWellFormed(const std::string& afterRoot) {
  std::string file = CompressedPages(std::size_t{250} << 20, 6);
  file.insert(std::string("<mxfile>").size(), afterRoot);
  file.insert(file.size() - std::string("</mxfile>").size(),
              DrawioPage("bad", "<mxGraphModel><root></mxGraphModel>"));
  return file;
}

// 64 MiB of empty elements: some 16 million of them.
std::string TinyElements() {
  std::string elements;
  elements.reserve(std::size_t{64} << 20);
  while (elements.size() < (std::size_t{64} << 20)) elements += "<a/>";
  return elements;
}

std::string PageOfTinyElements() {
  return "<mxfile>" + DrawioPage("tiny", testing::PackedPage(Model(TinyElements()))) + "</mxfile>";
}

// Two compressed pages whose trees (7 million empty elements beside the
// page's cells) each take well over half the XML memory of a drawing: one
// after the other they fit, two at once they do not (made on two threads,
// whether read page by page or whole).
std::string PagesOfOverHalfTheXmlMemory() {
  std::string tiny;
  tiny.reserve(std::size_t{28} << 20);
  while (tiny.size() < (std::size_t{28} << 20)) tiny += "<a/>";
  // Letters that do not pack, so that each page is a piece of work of its own.
  std::string filler;
  std::uint32_t state = 19;
  for (int i = 0; i < 96 * 1024; ++i) {
    state = state * 1664525u + 1013904223u;
    filler += static_cast<char>('a' + (state >> 24) % 26);
  }
  const std::string packed = testing::PackedPage(
      "<mxGraphModel filler=\"" + filler + "\"><x>" + tiny + "</x><root>" + kLayers +
      Object("r", "1", R"(label="Router" Model="R-1")") + "</root></mxGraphModel>");
  std::string file = "<mxfile>";
  for (int page = 0; page < 2; ++page)
    file += DrawioPage(std::string("p") + std::to_string(page), packed);
  return file + "</mxfile>";
}

std::string PlaceholdersThatAmplify() {
  std::string label;
  for (int i = 0; i < 20; ++i) label += "%a%";
  return "<mxfile>" +
         DrawioPage("p", Model(Object("r", "1",
                                      R"(label=")" + label + R"(" placeholders="1" a=")" +
                                          std::string(100'000, 'x') + R"(" Model="M")"))) +
         "</mxfile>";
}

// `xml` as UTF-16, little-endian, with its byte order mark.
std::string Utf16(const std::u16string& xml) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : xml) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// ---- Visio -----------------------------------------------------------------

const std::string kRelationshipsNs =
    R"(xmlns="http://schemas.openxmlformats.org/package/2006/relationships")";
const std::string kVisioRelationships = "http://schemas.microsoft.com/visio/2010/relationships/";

std::string Relationship(const std::string& id, const std::string& type,
                         const std::string& target) {
  return R"(<Relationship Id=")" + id + R"(" Type=")" + kVisioRelationships + type +
         R"(" Target=")" + target + R"("/>)";
}

// A Visio package of the pages, named P-1, P-2 ... in order, each given as the
// XML inside its Shapes element.
std::vector<ZipEntry> VisioPackage(const std::vector<std::string>& pages) {
  std::vector<ZipEntry> entries{
      {"_rels/.rels", "<Relationships " + kRelationshipsNs + ">" +
                          Relationship("rId1", "document", "visio/document.xml") +
                          "</Relationships>"},
      {"visio/document.xml", "<VisioDocument/>"},
      {"visio/_rels/document.xml.rels", "<Relationships " + kRelationshipsNs + ">" +
                                            Relationship("rId1", "pages", "pages/pages.xml") +
                                            "</Relationships>"}};
  std::string list =
      R"(<Pages xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";
  std::string rels = "<Relationships " + kRelationshipsNs + ">";
  for (std::size_t i = 1; i <= pages.size(); ++i) {
    const std::string n = std::to_string(i);
    list += R"(<Page ID=")" + n + R"(" Name="P-)" + n + R"("><Rel r:id="rId)" + n + R"("/></Page>)";
    rels += Relationship("rId" + n, "page", "page" + n + ".xml");
  }
  entries.push_back({"visio/pages/pages.xml", list + "</Pages>"});
  entries.push_back({"visio/pages/_rels/pages.xml.rels", rels + "</Relationships>"});
  for (std::size_t i = 1; i <= pages.size(); ++i) {
    entries.push_back({std::string("visio/pages/page") + std::to_string(i) + ".xml",
                       "<PageContents><Shapes>" + pages[i - 1] + "</Shapes></PageContents>"});
  }
  return entries;
}

// A shape with a model, its text, and `more` inside it.
std::string VisioShape(const std::string& text, const std::string& more = "") {
  return R"(<Shape ID="1" NameU="Router"><Section N="Property"><Row N="Model">)"
         R"(<Cell N="Value" V="R-1"/></Row></Section>)" +
         more + "<Text>" + text + "</Text></Shape>";
}

std::string HyperlinkRows() {
  std::string rows;
  for (int i = 0; i < 25'000; ++i) {
    rows += std::string(R"(<Row N="Row_)") + std::to_string(i) +
            R"("><Cell N="Address" V="http://x/"/></Row>)";
  }
  rows += R"(<Row N="Row_last"><Cell N="SubAddress" V="P-2"/></Row>)";
  return R"(<Section N="Hyperlink">)" + rows + "</Section>";
}

// Six Visio pages of a router and 15 MiB of empty elements each: one tree
// takes over a fifth of the XML memory of a drawing, so one after the other
// they fit, but four made at once beside a fifth do not.
std::vector<ZipEntry> VisioPagesOfOverAFifthOfTheXmlMemory() {
  std::string tiny;
  tiny.reserve(std::size_t{15} << 20);
  while (tiny.size() < (std::size_t{15} << 20)) tiny += "<a/>";
  return VisioPackage(std::vector<std::string>(6, VisioShape("Router") + tiny));
}

// The entries of a drawing of the Visio fixtures (the common parts and one
// folder's).
std::vector<ZipEntry> VisioFixture(const std::string& name) {
  const auto folder = testing::SourcePath("tests/e2e/fixtures/vsdx");
  return testing::EntriesOfFolders({folder / "common", folder / name});
}

// The hyperlink drawing, its router's master holding `count` empty shapes,
// each inside the one before.
std::vector<ZipEntry> VisioRouterOfNestedEmptyShapes(int count) {
  std::vector<ZipEntry> entries = VisioFixture("hyperlink");
  std::string nested;
  for (int i = 0; i < count; ++i)
    nested += R"(<Shape ID=")" + std::to_string(1000 + i) + R"("><Shapes>)";
  for (int i = 0; i < count; ++i) nested += "</Shapes></Shape>";
  for (ZipEntry& entry : entries) {
    if (entry.name != "visio/masters/router.xml") continue;
    const std::size_t end = entry.bytes.rfind("</Shape>");
    entry.bytes.insert(end, "<Shapes>" + nested + "</Shapes>");
  }
  return entries;
}

void PutLittleEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip whose entries (all, or the one named) declare other sizes in both of
// their headers than they hold: `packed` compressed, `unpacked` once unpacked
// (0 for the size they hold).
std::string ZipOfFalseSizes(const std::vector<ZipEntry>& entries, const std::string& only,
                            std::uint32_t packed, std::uint32_t unpacked) {
  ScratchDir dir;
  testing::WriteZip(dir / "true.zip", entries);
  std::string bytes = ReadFileBytes(dir / "true.zip");
  struct Header {
    std::string_view signature;
    std::size_t packedAt, nameLengthAt, nameAt;
  };
  for (const Header header : {Header{std::string_view("PK\x03\x04", 4), 18, 26, 30},
                              Header{std::string_view("PK\x01\x02", 4), 20, 28, 46}}) {
    for (std::size_t at = bytes.find(header.signature); at != std::string::npos;
         at = bytes.find(header.signature, at + 4)) {
      const std::size_t nameLength =
          static_cast<unsigned char>(bytes[at + header.nameLengthAt]) +
          256 * static_cast<unsigned char>(bytes[at + header.nameLengthAt + 1]);
      if (!only.empty() && bytes.compare(at + header.nameAt, nameLength, only) != 0) continue;
      if (packed != 0) PutLittleEndian32(bytes, at + header.packedAt, packed);
      if (unpacked != 0) PutLittleEndian32(bytes, at + header.packedAt + 4, unpacked);
    }
  }
  return bytes;
}

// ---- the table ---------------------------------------------------------------

struct Row {
  const char* title = "";
  // Writes the drawing into the folder and returns its name there.
  std::function<std::string(const ScratchDir&)> write;
  int status = 1;
  std::string message;  // what the message holds ("" for a written report)
  // At most, without the sanitizer: many times what the case takes on an idle
  // machine (the suite runs eight tests at once, also on two cores), and below
  // what the quadratic step took (the figures in docs/reliability.md). Cases
  // held for their memory, not their time, get a minute.
  double seconds = 60;
  unsigned long long addressSpaceLimit = 0;
  // The most memory the run may take (0: not checked), without the
  // sanitizer; with no address-space limit, which would keep threads off.
  long mostMiB = 0;
};

std::function<std::string(const ScratchDir&)> Drawio(std::function<std::string()> bytes) {
  return [bytes](const ScratchDir& dir) {
    WriteFileBytes(dir / "hostile.drawio", bytes());
    return std::string("hostile.drawio");
  };
}

std::function<std::string(const ScratchDir&)> Vsdx(std::function<std::vector<ZipEntry>()> entries) {
  return [entries](const ScratchDir& dir) {
    testing::WriteZip(dir / "hostile.vsdx", entries());
    return std::string("hostile.vsdx");
  };
}

std::function<std::string(const ScratchDir&)> VsdxBytes(std::function<std::string()> bytes) {
  return [bytes](const ScratchDir& dir) {
    WriteFileBytes(dir / "hostile.vsdx", bytes());
    return std::string("hostile.vsdx");
  };
}

class HostileDrawing : public ::testing::TestWithParam<Row> {};

TEST_P(HostileDrawing, EndsInBoundedTimeAndMemoryWithAMessage) {
  const Row& row = GetParam();
  if (row.addressSpaceLimit != 0 && !kAddressSpaceCanBeLimited) {
    GTEST_SKIP() << "the address space cannot be limited under the sanitizer";
  }
  ScratchDir dir;
  const std::string drawing = row.write(dir);
  WriteFileBytes(dir / "report.csv", "earlier report\r\n");
  testing::ChildOptions options;
  options.addressSpaceLimit = row.addressSpaceLimit;
  const auto start = std::chrono::steady_clock::now();
  const testing::ChildOutcome run = testing::RunChildWith(
      CRG_CLI_PATH, {(dir / drawing).string(), (dir / "report.csv").string()}, options);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.status, row.status) << run.err;
  EXPECT_LT(took.count(), row.seconds * kSlowdown);
  if (row.mostMiB != 0 && kAddressSpaceCanBeLimited) {
    EXPECT_LT(run.peakKilobytes, row.mostMiB << 10);
  }
  if (row.status == 0) {
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(ReadFileBytes(dir / "report.csv"), HasSubstr(row.message));
  } else {
    EXPECT_THAT(run.err, HasSubstr(row.message));
    EXPECT_EQ(ReadFileBytes(dir / "report.csv"), "earlier report\r\n");
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{drawing, "report.csv"}));
  }
  // No report and no message holds text that is not UTF-8.
  EXPECT_THAT(run.err, ::testing::Not(HasSubstr("\xED\xA0\x80")));
}

constexpr unsigned long long kGiB = 1ull << 30;

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileDrawing,
    ::testing::Values(
        // Linear where it was quadratic.
        Row{.title = "OneBigPageThenTwoHundredThousandEmptyPages",
            .write = Drawio(BigPageThenEmptyPages),
            .status = 0,
            .message = "   Router,,,R-1,,30000\r\n",
            .seconds = 10},
        Row{.title = "PlaceholdersUnderThirtyThousandNestedContainers",
            .write = Drawio(PlaceholdersUnderNestedContainers),
            .status = 0,
            .message = "   %missing%,,,M-1,,30000\r\n",
            .seconds = 20},
        Row{.title = "LabelOfAMillionAmpersands",
            .write = Drawio([] { return LabelOfAmpersands(1'000'000); }),
            .status = 0,
            .message = "\r\n   " + std::string(1'000'000, '&') + ",,,M,,1\r\n",
            .seconds = 5},
        Row{.title = "TwentyFiveThousandVisioHyperlinkRows",
            .write = Vsdx([] {
              return VisioPackage({VisioShape("Rack", HyperlinkRows()), VisioShape("Card")});
            }),
            .status = 0,
            .message = "   Rack,,,R-1,,1\r\n      Card,,,R-1,1,1\r\n",
            .seconds = 30},
        // Read whole in a few seconds: the harvest then finds more top-level
        // nodes than it can count.
        Row{.title = "HundredThousandVisioPagesLinkingToOne",
            .write = Vsdx([] {
              std::vector<std::string> pages{VisioShape("Card")};
              const std::string link =
                  R"(<Section N="Hyperlink"><Row N="Row_1"><Cell N="SubAddress" V="P-1"/>)"
                  R"(</Row></Section>)";
              pages.resize(100'000, VisioShape("Rack", link));
              return VisioPackage(pages);
            }),
            .message = "Overflow: the number of nodes of the top-level diagram is 99999",
            .seconds = 40},
        Row{.title = "TwentyFourCompressedPagesOf250MiB",
            .write = Drawio([] { return CompressedPages(std::size_t{250} << 20, 24); }),
            .message = ": page \"p4\": the compressed page brings the unpacked pages over the "
                       "limit of 1024 MiB for one drawing",
            .seconds = 60,
            .addressSpaceLimit = 2 * kGiB},
        // Pages made on worker threads unpack little: the memory is that
        // of one page at a time, and no page past the limit is unpacked.
        Row{.title = "SixCompressedPagesOf250MiBOnThreads",
            .write = Drawio([] { return CompressedPages(std::size_t{250} << 20, 6); }),
            .message = ": page \"p4\": the compressed page brings the unpacked pages over the "
                       "limit of 1024 MiB for one drawing",
            .seconds = 60,
            .mostMiB = 800},
        // Past the limit, the whole document decides what fails first,
        // whatever the layout.
        Row{.title = "PagesPastTheUnpackLimitThenOneNotWellFormed",
            .write = Drawio([] { return PastTheUnpackLimitThenNotWellFormed(""); }),
            .message = " is not well-formed XML at line 1, column ",
            .seconds = 60,
            .addressSpaceLimit = 2 * kGiB},
        Row{.title = "PagesPastTheUnpackLimitThenOneNotWellFormedAfterAComment",
            .write = Drawio([] { return PastTheUnpackLimitThenNotWellFormed("<!---->"); }),
            .message = " is not well-formed XML at line 1, column ",
            .seconds = 60,
            .addressSpaceLimit = 2 * kGiB},
        // Links that unfold exponentially: counted, refused before the walk.
        Row{.title = "ThirtyPagesThatEachLinkTwiceToTheNext",
            .write = Drawio(LinksThatDouble),
            .message = ": page \"p0\", cell \"a0\": the links to pages unfold to more than "
                       "1000059 nodes through page \"p1\", page \"p2\", page \"p3\", page \"p4\", "
                       "page \"p5\", …",
            .seconds = 5,
            .addressSpaceLimit = kGiB},
        // Memory that follows what the drawing holds.
        Row{.title = "CompressedPageOfSixteenMillionTinyElements",
            .write = Drawio(PageOfTinyElements),
            .message = ": page \"tiny\": the unpacked page needs more memory than the 768 MiB "
                       "that the XML of one drawing may take (it holds too many elements)",
            .addressSpaceLimit = kGiB + kGiB / 4},
        // Made on several threads, such pages can pass the cap together
        // where one by one they do not: they are read again one by one.
        Row{.title = "CompressedPagesThatFitTheXmlMemoryOnlyOneAtATime",
            .write = Drawio(PagesOfOverHalfTheXmlMemory),
            .status = 0,
            .message = "   Router,,,R-1,,2\r\n",
            .seconds = 30},
        Row{.title = "VisioPagesThatFitTheXmlMemoryOnlyOneAtATime",
            .write = Vsdx(VisioPagesOfOverAFifthOfTheXmlMemory),
            .status = 0,
            .message = "   Router,,,R-1,,6\r\n",
            .seconds = 30},
        Row{.title = "PlainDrawingOf128MiBOfTinyElements",
            .write = Drawio([] {
              return "<mxfile>" + TinyElements() + TinyElements() + "</mxfile>";
            }),
            .message = ": the drawing needs more memory than the 768 MiB",
            .addressSpaceLimit = kGiB + kGiB / 4},
        Row{.title = "VisioPageOfSixteenMillionTinyElements",
            .write = Vsdx([] { return VisioPackage({TinyElements()}); }),
            .message = ": part \"visio/pages/page1.xml\": needs more memory than the 768 MiB",
            .addressSpaceLimit = kGiB + kGiB / 4},
        Row{.title = "VisioMasterOfSixteenMillionTinyElements",
            .write = Vsdx([] {
              const auto folder = testing::SourcePath("tests/e2e/fixtures/vsdx");
              std::vector<ZipEntry> entries =
                  testing::EntriesOfFolders({folder / "common", folder / "connector"});
              for (ZipEntry& entry : entries) {
                if (entry.name == "visio/masters/router.xml") {
                  entry.bytes =
                      "<MasterContents><Shapes>" + TinyElements() + "</Shapes></MasterContents>";
                }
              }
              return entries;
            }),
            .message = ": part \"visio/masters/router.xml\": needs more memory than the 768 MiB",
            .addressSpaceLimit = kGiB + kGiB / 4},
        // Sizes a zip declares are not memory set aside: a part that claims
        // more compressed bytes than the archive holds, or to unpack to more
        // than its compressed bytes can hold, reads as the zip reader reads it.
        Row{.title = "VisioPageDeclaringAGibibyteOfCompressedBytes",
            .write = VsdxBytes([] {
              return ZipOfFalseSizes(VisioFixture("group"), "visio/pages/page1.xml", 0x3FF00000, 0);
            }),
            .status = 0,
            .message = "      Rack router,Acme Networks,,AR-4400,1,1\r\n",
            .seconds = 10,
            .addressSpaceLimit = kGiB / 4},
        Row{.title = "VisioPartsDeclaringAGibibyteOfCompressedBytesEach",
            .write = VsdxBytes([] {
              return ZipOfFalseSizes(VisioFixture("hyperlink"), "", 0x3FF00000, 0);
            }),
            .status = 0,
            .message = "   Spare switch,Bolt Systems,,BX-48,,1\r\n",
            .seconds = 10,
            .addressSpaceLimit = kGiB / 4},
        Row{.title = "VisioPartsDeclaring200MiBUnpackedEach",
            .write = VsdxBytes([] {
              return ZipOfFalseSizes(VisioFixture("hyperlink"), "", 0, 200u << 20);
            }),
            .status = 0,
            .message = "   Spare switch,Bolt Systems,,BX-48,,1\r\n",
            .seconds = 10,
            .addressSpaceLimit = kGiB / 4},
        // A master's shapes cost little more than their XML, however many.
        Row{.title = "VisioMasterOfTwoHundredThousandNestedEmptyShapes",
            .write = Vsdx([] { return VisioRouterOfNestedEmptyShapes(200'000); }),
            .status = 0,
            .message = "   Internet router,Acme Networks,,AR-4400,,1\r\n",
            .seconds = 20,
            .addressSpaceLimit = kGiB / 4},
        Row{.title = "LabelOf300Megabytes",
            .write = Drawio([] { return LabelOfAmpersands(300'000'000); }),
            .message = ": page \"p\", cell \"r\": its label is longer than the limit of 1 MiB "
                       "(300000000 bytes)",
            .addressSpaceLimit = kGiB},
        // Names taken from another cell are checked before they are copied:
        // the message names the cell that holds the text.
        Row{.title = "TextBesideAPictureOf300Megabytes",
            .write = Drawio([] { return NamesBesideOf(300'000'000, 10); }),
            .message = ": page \"p\", cell \"t\": its label is longer than the limit of 1 MiB "
                       "(300000000 bytes)",
            .addressSpaceLimit = kGiB},
        Row{.title = "LayerNameJustOverOneMebibyte",
            .write = Drawio([] { return NamesBesideOf(10, (std::size_t{1} << 20) + 1); }),
            .message = ": page \"q\", cell \"L\": its label is longer than the limit of 1 MiB "
                       "(1048577 bytes)"},
        Row{.title = "SvgContentOf300Megabytes",
            .write = Drawio([] {
              return R"(<svg xmlns="http://www.w3.org/2000/svg" content="&lt;mxfile)" +
                     std::string(300'000'000, ' ') + R"(&gt;"/>)";
            }),
            .message = ": the drawing in the SVG image is larger than 268435456 bytes",
            .addressSpaceLimit = kGiB},
        Row{.title = "PlaceholdersThatFillALabelPastOneMebibyte",
            .write = Drawio(PlaceholdersThatAmplify),
            .message = ": page \"p\", cell \"r\": its placeholders fill its label to more than the "
                       "limit of 1 MiB (at %a%)"},
        // Bad text: an error that names the place, never invalid bytes.
        Row{.title = "VisioTextWithInvalidUtf8",
            .write = Vsdx([] { return VisioPackage({VisioShape("Caf\xC3(")}); }),
            .message = ": page \"P-1\", shape 1 (\"Router\"): its name is not valid UTF-8 text "
                       "(the byte \\xC3 at byte 4)"},
        Row{.title = "VisioTextWithALoneSurrogateReference",
            .write = Vsdx([] { return VisioPackage({VisioShape("A&#xD800;B")}); }),
            .message = ": page \"P-1\", shape 1 (\"Router\"): its name is not valid UTF-8 text "
                       "(the byte \\xED at byte 2)"},
        Row{.title = "Utf16DrawingWithALoneSurrogate",
            .write = Drawio([] {
              return Utf16(u"<mxfile>\n<diagram id=\"p\">" +
                           std::u16string(u"<mxGraphModel><root><mxCell id=\"0\"/>") +
                           u"<object id=\"r\" label=\"A\xD800\" Model=\"M\"/></root>"
                           u"</mxGraphModel></diagram></mxfile>");
            }),
            .message = " is not valid UTF-16 text at line 2, column 76: a lone surrogate (0xD800)"},
        Row{.title = "Utf16DrawingNotWellFormedIsPlacedInTheFilesCharacters",
            .write = Drawio([] { return Utf16(u"<mxfile>\n<diagram>\U0001F600</mxfile>"); }),
            .message = " is not well-formed XML at line 2, column 13: Start-end tags mismatch"}),
    [](const auto& instance) { return std::string(instance.param.title); });

}  // namespace
}  // namespace crg
