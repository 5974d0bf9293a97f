#include "import/drawio/drawio_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/read_progress.h"
#include "base/utf8.h"
#include "import/drawing/label_text.h"
#include "import/drawio/drawio_codec.h"
#include "import/drawio/drawio_ids.h"
#include "import/drawio/drawio_page.h"
#include "import/project_loader.h"
#include "support/drawing_dump.h"
#include "support/drawio_writer.h"
#include "support/test_support.h"

namespace crg::import {
namespace {

using crg::testing::PackedPage;
using crg::testing::ScratchDir;
using ::testing::ElementsAre;

// A page of the given cells, after the root and the default layer.
std::string Model(const std::string& cells) {
  return R"(<mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>)" + cells +
         "</root></mxGraphModel>";
}

std::string File(const std::string& diagrams) { return "<mxfile>" + diagrams + "</mxfile>"; }

std::string Page(const std::string& name, const std::string& content) {
  return R"(<diagram id="p" name=")" + name + R"(">)" + content + "</diagram>";
}

std::string Router(const std::string& id = "r") {
  return R"(<object id=")" + id +
         R"(" label="Router" Model="R-1"><mxCell vertex="1" parent="1"/></object>)";
}

// A raw deflate stream of one block in the fixed codes, written code by code,
// so that a test can use the codes that no encoder writes.
class FixedBlock {
 public:
  FixedBlock() { Bits(0b011, 3); }  // the last block, fixed codes

  FixedBlock& Literals(std::string_view text) {
    for (const char c : text) Symbol(static_cast<unsigned char>(c));
    return *this;
  }
  // A copy by length code `lengthCode` (no extra bits: 257-264, 285-287) from
  // distance code `distanceCode` with `extraCount` extra bits `extra`.
  FixedBlock& Copy(int lengthCode, int distanceCode, unsigned extra = 0, int extraCount = 0) {
    Symbol(lengthCode);
    Code(static_cast<unsigned>(distanceCode), 5);
    Bits(extra, extraCount);
    return *this;
  }
  std::string End() {
    Symbol(256);
    if (count_ > 0) bytes_ += static_cast<char>(pending_);
    return bytes_;
  }

 private:
  void Bits(unsigned value, int count) {  // the low bit first
    for (int i = 0; i < count; ++i) {
      pending_ |= (value >> i & 1U) << count_;
      if (++count_ == 8) {
        bytes_ += static_cast<char>(pending_);
        pending_ = 0;
        count_ = 0;
      }
    }
  }
  void Code(unsigned code, int length) {  // a code's high bit first
    for (int i = length - 1; i >= 0; --i) Bits(code >> i & 1U, 1);
  }
  void Symbol(int symbol) {
    const auto s = static_cast<unsigned>(symbol);
    if (s < 144) {
      Code(0x30 + s, 8);
    } else if (s < 256) {
      Code(0x190 + s - 144, 9);
    } else if (s < 280) {
      Code(s - 256, 7);
    } else {
      Code(0xC0 + s - 280, 8);
    }
  }

  std::string bytes_;
  unsigned pending_ = 0;
  int count_ = 0;
};

constexpr std::string_view kModelStart =
    R"(<mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/>)";
constexpr std::string_view kModelEnd = "</root></mxGraphModel>";

// A compressed page that reads as an empty page where the length code 286 is
// taken for 258 (as for 285), and is damaged where it is refused.
std::string PageWithLengthCode286() {
  return crg::testing::Base64(
      FixedBlock().Literals(std::string(kModelStart) + " ").Copy(286, 0).Literals(kModelEnd).End());
}

std::vector<std::string> TopNames(const ProjectModel& model) {
  std::vector<std::string> names;
  for (const NodeIndex node : model.diagrams[kTopLevelDiagram].nodes) {
    names.emplace_back(NameOf(model, node));
  }
  return names;
}

class DrawioFilesTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes) {
    const std::string path = (dir_ / ("drawing" + std::to_string(++files_) + ".drawio")).string();
    crg::testing::WriteFileBytes(path, bytes);
    return path;
  }

  std::string LoadError(const std::string& bytes, std::size_t maxBytes = kMaxUnpackedBytes) {
    const std::string path = Write(bytes);
    try {
      BuildProject(ReadDrawioDrawing(path, maxBytes), path);
    } catch (const crg::Error& error) {
      const std::string message = error.what();
      const std::string prefix = "Project " + Quoted(path);
      EXPECT_EQ(message.substr(0, prefix.size()), prefix);
      return message.substr(std::min(prefix.size(), message.size()));
    }
    return "(the drawing loaded)";
  }

  ScratchDir dir_;
  int files_ = 0;
};

struct BadDrawing {
  const char* title;
  std::string bytes;
  std::string message;  // what follows Project "<path>"
};

class DrawioBadInputTest : public DrawioFilesTest,
                           public ::testing::WithParamInterface<BadDrawing> {};

TEST_P(DrawioBadInputTest, FailsNamingTheFileAndThePlace) {
  EXPECT_EQ(LoadError(GetParam().bytes), GetParam().message);
}

// A raw deflate stream cut before its end.
std::string CutStream() {
  const std::string packed = crg::testing::RawDeflate(std::string(5000, 'x') + "<mxGraphModel/>");
  return crg::testing::Base64(packed.substr(0, packed.size() / 2));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawioBadInputTest,
    ::testing::Values(
        BadDrawing{"NotWellFormed", "<mxfile>\n  <diagram id=\"a\">\n    <mxGraphModel></mxfile>",
                   " is not well-formed XML at line 3, column 21: Start-end tags mismatch"},
        BadDrawing{"NotADrawing", "<html><body/></html>",
                   " is not a diagrams.net drawing: its root element is <html>"},
        BadDrawing{"NoPages", "<mxfile host=\"x\"></mxfile>",
                   ": the drawing has no pages (no \"diagram\" in its \"mxfile\")"},
        BadDrawing{"BadBase64", File(Page("Site A", "7Vrb$cj")),
                   ": page \"Site A\": the compressed page is not valid base64 (a bad character at "
                   "offset 4)"},
        BadDrawing{"DeflateStreamThatDoesNotEnd", File(Page("Site A", CutStream())),
                   ": page \"Site A\": the compressed page ends before its deflate stream does"},
        BadDrawing{"DamagedDeflateStream", File(Page("Site A", "////")),
                   ": page \"Site A\": the compressed page has a damaged deflate stream (invalid "
                   "block type)"},
        // A stream that only the careful decoder refuses (see Inflate) is
        // told as damaged once the drawing fails anyway, also from a page
        // of the drawing that a compressed SVG image carries.
        BadDrawing{"UndefinedLengthCodeInADrawingThatFails",
                   File(Page("Site A", PageWithLengthCode286()) +
                        Page("Site B", Model(R"(<mxCell id="7" vertex="1" parent="9"/>)"))),
                   ": page \"Site A\": the compressed page has a damaged deflate stream (invalid "
                   "literal/length code)"},
        BadDrawing{"UndefinedLengthCodeInAnSvgImage",
                   "<svg content=\"" +
                       PackedPage(File(Page("Site A", PageWithLengthCode286()) +
                                       Page("Site B", Model(R"(<mxCell id="7" parent="9"/>)")))) +
                       "\"/>",
                   ": page \"Site A\": the compressed page has a damaged deflate stream (invalid "
                   "literal/length code)"},
        BadDrawing{"BadPercentEscape",
                   File(Page("Site A", crg::testing::Base64(crg::testing::RawDeflate("%3Cx%G1")))),
                   ": page \"Site A\": the compressed page has a % without two hexadecimal digits "
                   "after it (at offset 4 once unpacked)"},
        BadDrawing{"UnpackedPageNotWellFormed",
                   File(Page("Site A", PackedPage("<mxGraphModel>\n<root>\n<mxCell id=\"0\">"))),
                   ": page \"Site A\": the unpacked page is not well-formed XML at line 3, column "
                   "15: Start-end tags mismatch"},
        BadDrawing{"UnpackedPageNotAModel", File(Page("Site A", PackedPage("<svg/>"))),
                   ": page \"Site A\": the unpacked page is not an \"mxGraphModel\" (its root "
                   "element is <svg>)"},
        BadDrawing{"MissingParent",
                   File(Page("Site A", Model(R"(<mxCell id="7" vertex="1" parent="9"/>)"))),
                   ": page \"Site A\", cell \"7\": its parent \"9\" is not a cell of the page"},
        BadDrawing{"ParentsInACircle",
                   File(Page("Site A", Model(R"(<mxCell id="7" vertex="1" parent="8"/>)"
                                             R"(<mxCell id="8" vertex="1" parent="7"/>)"))),
                   ": page \"Site A\", cell \"7\": its parents lead round in a circle"},
        BadDrawing{"IdGivenTwice", File(Page("Site A", Model(Router("r") + Router("r")))),
                   ": page \"Site A\", cell \"r\": the id is given to more than one cell"},
        BadDrawing{"LabelNotUtf8",
                   File(Page("Site A", Model("<object id=\"r\" label=\"Caf\xE9\" Model=\"x\">"
                                             "<mxCell vertex=\"1\" parent=\"1\"/></object>"))),
                   ": page \"Site A\", cell \"r\": its label is not valid UTF-8 text (the byte "
                   "\\xE9 at byte 4)"},
        BadDrawing{"FieldNotUtf8",
                   File(Page("Site A", Model("<object id=\"r\" label=\"R\" Vendor=\"Acme\xE9Networks\">"
                                             "<mxCell vertex=\"1\" parent=\"1\"/></object>"))),
                   ": page \"Site A\", cell \"r\": its Vendor is not valid UTF-8 text (the byte "
                   "\\xE9 at byte 5)"},
        BadDrawing{"SvgWithoutDrawing", "<svg xmlns=\"http://www.w3.org/2000/svg\"><g/></svg>",
                   ": the SVG image holds no drawing (its root has no \"content\" attribute)"},
        BadDrawing{"PngWithoutDrawing", crg::testing::Png(""),
                   ": the PNG image holds no drawing (no text chunk \"mxfile\" or \"mxGraphModel\")"},
        BadDrawing{"PngWithBadChecksum",
                   [] {
                     std::string png = crg::testing::PngCarrying(File(Page("A", Model(Router()))));
                     png[45] = static_cast<char>(png[45] ^ 1);  // inside the text chunk
                     return png;
                   }(),
                   ": the PNG image is damaged: the checksum of chunk \"tEXt\" at byte 33 does not "
                   "match"},
        BadDrawing{"PngCutShort", crg::testing::PngCarrying(File(Page("A", Model(Router())))).substr(0, 60),
                   ": the PNG image is damaged: the chunk at byte 33 runs past the end of the file"}),
    [](const auto& instance) { return std::string(instance.param.title); });

TEST_F(DrawioFilesTest, APageThatUnpacksPastTheCapFailsFast) {
  // 64 MiB of one byte pack into some 64 KiB.
  const std::string bomb =
      crg::testing::Base64(crg::testing::RawDeflate(std::string(64 << 20, 'A')));
  EXPECT_EQ(LoadError(File(Page("Site A", bomb)), 1 << 20),
            ": page \"Site A\": the compressed page unpacks to more than 1048576 bytes");
}

// A page that only the careful decoder refuses is told also where what
// fails is the choice of pages, made once every page is read.
TEST_F(DrawioFilesTest, AnUndefinedCodeIsToldBeforeAMissingPageNamed) {
  const std::string path = Write(File(Page("Site A", PageWithLengthCode286())));
  ReadOptions options;
  options.topLevelPages = {"Site B"};
  try {
    ReadDrawioDrawing(path, kMaxUnpackedBytes, options);
    ADD_FAILURE() << "the drawing loaded";
  } catch (const crg::Error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Project " + Quoted(path) +
                  ": page \"Site A\": the compressed page has a damaged deflate stream (invalid "
                  "literal/length code)");
  }
  options.topLevelPages = {"Site A"};
  EXPECT_EQ(ReadDrawioDrawing(path, kMaxUnpackedBytes, options).pages.size(), 1u);
}

TEST_F(DrawioFilesTest, EachPageIsReadAsItIsWhateverTheFileClaims) {
  const std::string path =
      Write(R"(<mxfile compressed="true">)" + Page("Plain", Model(Router("a"))) +
            R"(<diagram id="q" name="Packed">)" + PackedPage(Model(Router("b"))) + "</diagram>" +
            R"(<diagram id="e" name="Empty"/></mxfile>)");
  const ProjectModel model = LoadProject(path);
  EXPECT_THAT(TopNames(model), ElementsAre("Router", "Router"));
}

// A wrapper's mxCell is found also behind text and other elements, and an
// mxCell of the wrapper's child's does not count.
TEST_F(DrawioFilesTest, AWrappersCellIsFoundWhereverItStands) {
  const std::string path = Write(File(
      Page("Site A", Model(R"(<object id="a" label="Behind" Model="x">note<Note/>)"
                           R"(<mxCell vertex="1" parent="1"/></object>)"
                           R"(<object id="b" label="Inside" Model="x"><Note><mxCell vertex="1" )"
                           R"(parent="1"/></Note></object>)"))));
  EXPECT_THAT(TopNames(LoadProject(path)), ElementsAre("Behind"));
}

TEST_F(DrawioFilesTest, NonAsciiNamesReadFromUtf16TextAndFromCompressedPages) {
  const std::string cells = Model(R"(<object id="r" label="Schrank Ω" Model="x">)"
                                  R"(<mxCell vertex="1" parent="1"/></object>)");
  const std::string utf8 = File(Page("Größe", cells));
  // UTF-8 to UTF-16LE, for this text's code points (all below U+0800).
  std::string utf16 = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const bool pair = lead >= 0xC0;
    const unsigned code = pair ? (lead & 0x1Fu) << 6 | (utf8[i + 1] & 0x3Fu) : lead;
    utf16 += static_cast<char>(code & 0xFF);
    utf16 += static_cast<char>(code >> 8);
    i += pair ? 2 : 1;
  }
  EXPECT_THAT(TopNames(LoadProject(Write(utf16))), ElementsAre("Schrank Ω"));
  EXPECT_THAT(TopNames(LoadProject(Write(File(Page("Größe", PackedPage(cells)))))),
              ElementsAre("Schrank Ω"));
}

// All that the drawing read from `path` holds, or the message that
// reading it gives.
std::string ReadingOf(const std::string& path, unsigned threads = 0) {
  ReadOptions options;
  options.explain = true;
  options.threads = threads;
  try {
    return crg::testing::DrawingDump(ReadDrawioDrawing(path, kMaxUnpackedBytes, options));
  } catch (const crg::Error& error) {
    return error.what();
  }
}

// A plain drawing's pages are read one after the other as the file is read;
// whatever the layout, that gives what reading the whole document does. A
// comment after the root makes the reader take the whole document.
TEST_F(DrawioFilesTest, PagesReadOneByOneGiveWhatTheWholeDocumentGives) {
  const std::string site = R"(<object id="s" label="Site" Vendor="V" link="data:page/id,b">)"
                           R"(<mxCell vertex="1" parent="1"/></object>)";
  const std::string a = R"(<diagram id="a" name="A">)" + Model(site + Router("r")) + "</diagram>";
  const std::string b =
      R"(<diagram id="b" name="B">)" + Model(Router("x") + Router("y")) + "</diagram>";
  const std::string twice = Page("Twice", Model(Router("r") + Router("r")));
  const std::string layouts[] = {
      File(a + b),
      std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mxfile host=\"x\">\n  ")
          .append(a)
          .append("\n  ")
          .append(b)
          .append("\n</mxfile>\n\n"),
      File("<x><y/></x>" + a + b),                    // another element first
      File(R"(<diagram id="e" name="Empty"/>)" + b),  // an empty page
      File(a + " text " + b),                         // text between pages
      File(a + "<x/>" + b),                           // an element between pages
      File(a + "<!-- </diagram> -->" + b),            // a comment between pages
      File(Page("A", Model(Router() + "<![CDATA[</diagram>]]>"))),
      File(Page("A", Model(R"(<object id="q" label="a&lt;/diagram>b" Model="x">)"
                           R"(<mxCell vertex="1" parent="1"/></object>)"))),
      File(Page("A", PackedPage(Model(Router()))) + b),  // a compressed page among them
      File(a + b) + "<x/>",                              // more after the root
      File(a + R"(<diagram id="n"><diagram id="m"></diagram></diagram>)"),
      File(twice + b),  // a page that fails
      File(a + twice),
      File(twice + Page("Broken", "<a></b>")),  // and a later one not XML
      R"(<mxfile a="<diagram x">)" + a + "</mxfile>",
  };
  for (const std::string& layout : layouts) {
    SCOPED_TRACE(layout);
    const std::string path = Write(layout);
    const std::string apart = ReadingOf(path);
    crg::testing::WriteFileBytes(path, layout + "<!---->");
    EXPECT_EQ(apart, ReadingOf(path));
  }
}

// Pages made on worker threads and put together in page order give the
// drawing that one thread gives, and the message of the first fault in page
// order, whichever thread meets a fault first: the fixtures, the fuzz
// corpus, and drawings of many pages with faults on two of them (the first
// large, so that the second is met first), plain and compressed, read page
// by page and whole.
TEST_F(DrawioFilesTest, PagesMadeOnThreadsGiveWhatOneThreadGives) {
  std::vector<std::string> paths;
  for (const char* folder : {"tests/e2e/fixtures/drawings", "tests/fuzz/corpus/drawio_loader"}) {
    for (const auto& entry :
         std::filesystem::directory_iterator(crg::testing::SourcePath(folder))) {
      const std::string name = entry.path().filename().string();
      if (!name.ends_with(".csv") && !name.ends_with(".txt"))
        paths.push_back(entry.path().string());
    }
  }
  std::string routers;
  for (int i = 0; i < 3000; ++i) routers += Router(std::string("r").append(std::to_string(i)));
  const auto pages = [&](bool packed, int firstFault, const std::string& fault, int secondFault,
                         const std::string& later) {
    std::string diagrams;
    for (int p = 0; p < 40; ++p) {
      std::string model = Model(p == firstFault ? routers + fault : Router());
      if (p == secondFault) model = later;
      const std::string name = std::string("P").append(std::to_string(p));
      diagrams += R"(<diagram id=")" + name + R"(" name=")" + name + R"(">)" +
                  (packed && p != secondFault ? PackedPage(model) : model) + "</diagram>";
    }
    return File(diagrams);
  };
  const std::string twice = Router("r7");
  const std::string orphan = R"(<mxCell id="o" vertex="1" parent="9"/>)";
  // Each drawing with the first fault in page order ("" for none).
  const std::string firstTwice = "page \"P3\", cell \"r7\": the id is given to more than one cell";
  const std::pair<std::string, std::string> hand[] = {
      {pages(false, 3, twice, 30, Model(orphan)), firstTwice},
      {pages(true, 3, twice, 30, Model(orphan)), firstTwice},
      {pages(true, 2, orphan, 25, "7Vrb$cj"),  // then bad base64
       "page \"P2\", cell \"o\": its parent \"9\""},
      {pages(true, 5, "<a></b>", 20, PackedPage(Model(twice + twice))),  // a page not XML first
       "page \"P5\": the unpacked page is not well-formed XML"},
      {pages(true, 5, twice, 20, PackedPage("<svg/>")),
       "page \"P5\", cell \"r7\": the id is given to more than one cell"},
      {pages(true, -1, "", -1, ""), ""},  // no fault
      {pages(false, -1, "", -1, ""), ""},
  };
  std::vector<std::pair<std::string, std::string>> faults;  // path, first fault
  for (const auto& [drawing, fault] : hand) {
    for (const std::string& layout : {drawing, drawing + "<!---->"}) {  // read apart, whole
      paths.push_back(Write(layout));
      if (!fault.empty()) faults.emplace_back(paths.back(), fault);
    }
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string one = ReadingOf(path, 0);
    EXPECT_EQ(ReadingOf(path, 4), one);
  }
  // The faults told are the first in page order.
  for (const auto& [path, fault] : faults) {
    SCOPED_TRACE(path);
    EXPECT_THAT(ReadingOf(path, 4), ::testing::HasSubstr(fault));
  }
}

// Pages made on threads are read from the file on the calling thread, whose
// listener hears every megabyte read and every page, as without threads.
TEST_F(DrawioFilesTest, ThreadsReadTheFileWhereItsProgressIsHeard) {
  std::string routers;
  for (int i = 0; i < 2000; ++i) routers += Router(std::string("r").append(std::to_string(i)));
  std::string diagrams;
  for (int p = 0; p < 60; ++p) diagrams += Page("P", Model(routers));  // some 12 MiB
  const std::string path = Write(File(diagrams));
  const auto reports = [&](unsigned threads) {
    std::vector<std::uint64_t> heard;
    const ScopedReadProgress listening(
        [&](std::uint64_t read, std::uint64_t) { heard.push_back(read); });
    ReadOptions options;
    options.threads = threads;
    ReadDrawioDrawing(path, kMaxUnpackedBytes, options);
    return heard;
  };
  const std::vector<std::uint64_t> alone = reports(0);
  EXPECT_GT(alone.size(), 60u + 5u);  // the pages, and the megabytes read
  EXPECT_EQ(reports(4).size(), alone.size());
}

// A stop thrown by the listener, early or late, comes out of a threaded read
// as it is, whether the pages are read apart, whole, or compressed.
TEST_F(DrawioFilesTest, AStopHeardOnThreadsEndsTheRead) {
  struct Stopped {};
  std::string routers;
  for (int i = 0; i < 2000; ++i) routers += Router(std::string("r").append(std::to_string(i)));
  std::string plain, packed;
  for (int p = 0; p < 60; ++p) {
    plain += Page("P", Model(routers));  // some 12 MiB
    packed += Page("P", PackedPage(Model(routers)));
  }
  for (const std::string& drawing : {File(plain), File(plain) + "<!---->", File(packed)}) {
    const std::string path = Write(drawing);
    for (const int at : {1, 30, 60}) {
      SCOPED_TRACE(drawing.size());
      SCOPED_TRACE(at);
      int heard = 0;
      const ScopedReadProgress listening([&](std::uint64_t, std::uint64_t) {
        if (++heard == at) throw Stopped{};
      });
      ReadOptions options;
      options.threads = 4;
      EXPECT_THROW(ReadDrawioDrawing(path, kMaxUnpackedBytes, options), Stopped);
    }
  }
}

TEST_F(DrawioFilesTest, ASyntaxErrorAnywhereComesBeforeAnyPageIsRead) {
  const std::string twice = Page("Twice", Model(Router("r") + Router("r")));
  EXPECT_EQ(LoadError(File(twice + "\n" + Page("Broken", "<a></b>"))),
            " is not well-formed XML at line 2, column 36: Start-end tags mismatch");
  EXPECT_EQ(LoadError(File(twice + "\n" + Page("B", Model(Router())))),
            ": page \"Twice\", cell \"r\": the id is given to more than one cell");
  EXPECT_EQ(LoadError(File(Page("A", Model(Router())) + "\n<diagram>")),
            " is not well-formed XML at line 2, column 12: Start-end tags mismatch");
}

TEST_F(DrawioFilesTest, OnlyDrawingsGoToTheInProcessApplication) {
  EXPECT_TRUE(IsDrawing(Write(File(Page("A", Model(Router()))))));
  EXPECT_TRUE(IsDrawing(Write(crg::testing::PngCarrying(File(Page("A", Model(Router())))))));
  EXPECT_TRUE(IsDrawing(Write("PK\x03\x04 a zip, read as a Visio package")));
  EXPECT_FALSE(IsDrawing(Write(R"({"format": "gralto-project"})")));
  EXPECT_FALSE(IsDrawing((dir_ / "missing.drawio").string()));
}

TEST_F(DrawioFilesTest, TheExplanationCopiesNoLabelPastTheLimit) {
  const std::string text(kMaxTextBytes + 1, 'x');
  const std::string path = Write(File(
      Page("A", Model(Router() + R"(<mxCell id="t" vertex="1" parent="1" style="text;" value=")" +
                      text + R"("/>)"))));
  ReadOptions options;
  options.explain = true;
  const Drawing drawing = ReadDrawioDrawing(path, kMaxUnpackedBytes, options);
  ASSERT_EQ(drawing.notes.size(), 2u);
  EXPECT_EQ(drawing.notes[0].label, "Router");
  EXPECT_EQ(drawing.notes[1].label, "(a label longer than 1 MiB)");
}

TEST(DrawioReaderTest, FilesAreClaimedByTheirContent) {
  EXPECT_TRUE(StartsLikeDrawio("<mxfile>"));
  EXPECT_TRUE(StartsLikeDrawio("\xEF\xBB\xBF\r\n  <?xml version=\"1.0\"?><mxfile>"));
  EXPECT_TRUE(StartsLikeDrawio(std::string(kPngSignature) + "rest"));
  EXPECT_TRUE(StartsLikeDrawio("\xFF\xFE<\0m\0"));
  EXPECT_FALSE(StartsLikeDrawio("{\"format\": \"gralto-project\"}"));
  EXPECT_FALSE(StartsLikeDrawio(""));
  EXPECT_FALSE(StartsLikeDrawio("PK\x03\x04"));
}

// One table serves page after page, large and small: every id is found, a
// second cell of an id is refused (the first stays), and an id that only
// shares a start, an end or a length with those filed is not found.
TEST(DrawioIdTableTest, FindsEveryIdOfEachPageInTurn) {
  drawio::IdTable table;
  std::vector<std::string> before;  // the page before's ids: none may be found again
  for (const std::size_t cells :
       {std::size_t{1}, std::size_t{5000}, std::size_t{3}, std::size_t{40}}) {
    std::vector<std::string> ids;
    for (std::size_t c = 0; c < cells; ++c) {
      char id[24];
      std::snprintf(id, sizeof id, "c%zu", c * 7);
      ids.emplace_back(id);
    }
    table.Clear(cells);
    for (std::uint32_t c = 0; c < cells; ++c) ASSERT_TRUE(table.Add(ids[c], c)) << ids[c];
    for (std::uint32_t c = 0; c < cells; ++c) {
      EXPECT_EQ(table.Find(ids[c]), c) << ids[c];
      EXPECT_FALSE(table.Add(std::string(ids[c]), c + 1));
      EXPECT_EQ(table.Find(ids[c]), c);
    }
    for (const std::string absent : {"c1", "c", "", "c0 ", "x0", "c70000"}) {
      EXPECT_EQ(table.Find(absent), drawio::IdTable::kNone) << absent << " of " << cells;
    }
    for (std::size_t c = cells; c < before.size(); ++c) {
      EXPECT_EQ(table.Find(before[c]), drawio::IdTable::kNone) << before[c] << " of " << cells;
    }
    before = std::move(ids);
  }
}

TEST(DrawioCodecTest, Base64TakesPaddingAndBlanks) {
  EXPECT_EQ(DecodeBase64("TWFu"), "Man");
  EXPECT_EQ(DecodeBase64(" TW\nE=\r\n"), "Ma");
  EXPECT_EQ(DecodeBase64("TQ=="), "M");
  EXPECT_EQ(DecodeBase64("TQ"), "M");
  EXPECT_EQ(DecodeBase64(""), "");
  EXPECT_THROW(DecodeBase64("TQ=A"), DecodeError);
  EXPECT_THROW(DecodeBase64("T"), DecodeError);
  EXPECT_THROW(DecodeBase64("TQ==="), DecodeError);
}

TEST(DrawioCodecTest, PercentEscapesBecomeBytesAndPlusStays) {
  EXPECT_EQ(DecodePercentEscapes("a%20b+c%C3%A9%3c"), "a b+c\xC3\xA9<");
  EXPECT_THROW(DecodePercentEscapes("100%"), DecodeError);
  EXPECT_THROW(DecodePercentEscapes("%4"), DecodeError);
}

// Escapes at every place within and across the eight-byte words that the
// decoder reads at once, and a bad escape at every place, told at its offset.
TEST(DrawioCodecTest, PercentEscapesAreFoundWhereverTheyStand) {
  for (std::size_t run = 0; run < 40; ++run) {
    const std::string plain(run, 'x');
    std::string text;
    std::string expected;
    for (int i = 0; i < 9; ++i) {
      text += plain + "%41";
      expected += plain + "A";
    }
    EXPECT_EQ(DecodePercentEscapes(text + plain), expected + plain) << run;
    for (const std::string bad :
         {"%4g-tail-of-text-longer-than-a-block", "%g4", "%%41", "%", "%4"}) {
      const std::string message = "has a % without two hexadecimal digits after it (at offset " +
                                  std::to_string(text.size() + run) + " once unpacked)";
      try {
        DecodePercentEscapes(text + plain + bad);
        ADD_FAILURE() << run << " " << bad;
      } catch (const DecodeError& error) {
        EXPECT_EQ(error.what(), message) << run << " " << bad;
      }
    }
  }
}

// Every byte from its escape, in capitals and in small letters, between
// runs of every length short of a block.
TEST(DrawioCodecTest, EveryByteComesFromItsEscapeInEitherCase) {
  std::string text;
  std::string expected;
  for (int byte = 0; byte < 256; ++byte) {
    for (const char* form : {"%%%02X", "%%%02x"}) {
      char escape[4];
      std::snprintf(escape, sizeof escape, form, byte);
      const std::string plain(static_cast<std::size_t>(byte % 17), 'y');
      text += escape + plain;
      expected += static_cast<char>(byte) + plain;
    }
  }
  EXPECT_EQ(DecodePercentEscapes(text), expected);
}

// The outcome of a raw stream: its bytes, or the fault it is told by.
std::string RawOutcome(std::string_view packed, std::size_t maxBytes) {
  try {
    return Inflate(packed, DeflateWrapping::Raw, maxBytes);
  } catch (const DecodeError& error) {
    return std::string("fault: ") + error.what();
  }
}

std::string CheckOutcome(std::string_view packed, std::size_t maxBytes) {
  try {
    CheckRawDeflate(packed, maxBytes);
    return "taken";
  } catch (const DecodeError& error) {
    return std::string("fault: ") + error.what();
  }
}

struct RawStream {
  const char* title;
  std::string packed;
  std::size_t maxBytes;
  std::string outcome;  // the bytes, or "fault: " and what is wrong
};

class RawInflateTest : public ::testing::TestWithParam<RawStream> {};

TEST_P(RawInflateTest, UnpacksWithinTheCapOrTellsTheFault) {
  EXPECT_EQ(RawOutcome(GetParam().packed, GetParam().maxBytes), GetParam().outcome);
}

std::string Repeated(std::size_t bytes) { return std::string(bytes, 'A'); }

// Three mebibytes of one byte pack into some three kibibytes: far more than
// the room first given, which doubles many times up to the cap.
constexpr std::size_t kLong = std::size_t{3} << 20;

INSTANTIATE_TEST_SUITE_P(
    Cases, RawInflateTest,
    ::testing::Values(
        RawStream{"Short", crg::testing::RawDeflate("<mxGraphModel/>"), 100, "<mxGraphModel/>"},
        RawStream{"Empty", crg::testing::RawDeflate(""), 0, ""},
        RawStream{"FarPastTheFirstRoomUpToTheCap", crg::testing::RawDeflate(Repeated(kLong)), kLong,
                  Repeated(kLong)},
        RawStream{"OneBytePastTheCap", crg::testing::RawDeflate(Repeated(kLong + 1)), kLong,
                  "fault: unpacks to more than 3145728 bytes"},
        RawStream{"DataAfterTheEnd", crg::testing::RawDeflate("abc") + "trailing", 3, "abc"},
        RawStream{"Cut", crg::testing::RawDeflate(Repeated(kLong)).substr(0, 100), kLong,
                  "fault: ends before its deflate stream does"},
        RawStream{"DistanceBeforeTheStart", FixedBlock().Literals("ab").Copy(257, 4).End(), 100,
                  "fault: has a damaged deflate stream (invalid distance too far back)"},
        // Damaged only past the cap: the cap is what is told.
        RawStream{"DamagedPastTheCap",
                  FixedBlock().Literals("a").Copy(285, 0).Literals("\x01").End().substr(0, 3) +
                      "\xFF\xFF\xFF",
                  100, "fault: unpacks to more than 100 bytes"},
        // Codes the format leaves undefined, which the fast decoder takes as
        // the last ones the format defines.
        RawStream{"LengthCode287", FixedBlock().Literals("x").Copy(287, 0).End(), 1000,
                  std::string(259, 'x')},
        RawStream{"DistanceCode30",
                  [] {
                    FixedBlock block;
                    block.Literals("y");
                    for (int i = 0; i < 96; ++i) block.Copy(285, 0);
                    return block.Copy(257, 30, 0, 13).Literals("z").End();
                  }(),
                  30000, std::string(96 * 258 + 1 + 3, 'y') + "z"}),
    [](const auto& instance) { return std::string(instance.param.title); });

TEST(DrawioCodecTest, TheCarefulCheckRefusesTheCodesTheFormatLeavesUndefined) {
  EXPECT_EQ(CheckOutcome(FixedBlock().Literals("x").Copy(287, 0).End(), 1000),
            "fault: has a damaged deflate stream (invalid literal/length code)");
  EXPECT_EQ(CheckOutcome(FixedBlock().Literals("y").Copy(285, 0).Copy(257, 30, 0, 13).End(), 1000),
            "fault: has a damaged deflate stream (invalid distance code)");
  EXPECT_EQ(CheckOutcome(crg::testing::RawDeflate(Repeated(kLong)), kLong), "taken");
  // It reads through any length in a small window, up to the cap.
  EXPECT_EQ(CheckOutcome(crg::testing::RawDeflate(Repeated(kLong + 1)), kLong),
            "fault: unpacks to more than 3145728 bytes");
}

// The room one inflater keeps from stream to stream holds no bytes of an
// earlier one, whether the next is longer, shorter or damaged.
TEST(DrawioCodecTest, OneInflaterUnpacksStreamsOfEverySizeInTurn) {
  RawInflater inflater;
  const auto copy = [](std::string_view bytes) { return std::string(bytes); };
  char fill = 'a';
  for (const std::size_t size : {std::size_t{200000}, kLong, std::size_t{10}, std::size_t{0},
                                 std::size_t{5} << 20, std::size_t{300000}}) {
    const std::string text = std::string(size / 2, fill) + std::string(size - size / 2, 'Z');
    ++fill;
    EXPECT_EQ(inflater.Unpack(crg::testing::RawDeflate(text), std::size_t{8} << 20, copy), text);
    EXPECT_THROW(inflater.Unpack("\xFF", 100, copy), DecodeError);
  }
}

// zlib's own reading of a raw stream, for the comparison below.
std::optional<std::string> ZlibRaw(std::string_view packed) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) return std::nullopt;
  std::string out(std::size_t{1} << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

// Damaged copies of a small page (fixed codes) and of a larger one (codes of
// its own): where zlib takes a stream, Inflate gives its bytes; where zlib
// refuses it, Inflate tells zlib's fault, or takes it where only the codes
// the format leaves undefined are wrong, which the careful check then finds.
TEST(DrawioCodecTest, DamagedStreamsAreToldAsZlibTellsThem) {
  std::string large;
  for (int i = 0; i < 400; ++i) {
    large += "%3CmxCell%20id%3D%22" + std::to_string(i * 7919 % 1000) + "%22%2F%3E";
  }
  std::mt19937 random(19);
  int taken = 0;
  int refused = 0;
  for (const std::string& text : {std::string("%3CmxGraphModel%3E%3Croot%2F%3E"), large}) {
    const std::string packed = crg::testing::RawDeflate(text);
    for (int round = 0; round < 3000; ++round) {
      std::string damaged = packed;
      for (int flip = 0; flip < 1 + round % 3; ++flip) {
        const std::size_t bit = random() % (damaged.size() * 8);
        damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << bit % 8));
      }
      const std::optional<std::string> expected = ZlibRaw(damaged);
      const std::string outcome = RawOutcome(damaged, std::size_t{1} << 20);
      const std::string check = CheckOutcome(damaged, std::size_t{1} << 20);
      if (expected) {
        ++taken;
        EXPECT_EQ(outcome, *expected);
        EXPECT_EQ(check, "taken");
      } else {
        ++refused;
        EXPECT_TRUE(check.starts_with("fault: "));
        if (outcome.starts_with("fault: ")) {
          EXPECT_EQ(outcome, check);
        }
      }
    }
  }
  EXPECT_GT(taken, 100);
  EXPECT_GT(refused, 1000);
}

TEST(DrawioCodecTest, Utf8IsCheckedStrictly) {
  EXPECT_EQ(FirstInvalidUtf8("plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"), std::string::npos);
  EXPECT_EQ(FirstInvalidUtf8("ab\xC0\x80"), 2u);        // overlong
  EXPECT_EQ(FirstInvalidUtf8("a\xED\xA0\x80"), 1u);     // a surrogate
  EXPECT_EQ(FirstInvalidUtf8("a\xE2\x82"), 1u);         // cut short
  EXPECT_EQ(FirstInvalidUtf8("\xF4\x90\x80\x80"), 0u);  // past U+10FFFF
  // Long runs of ASCII are checked a word at a time: a bad byte, and a good
  // sequence across a word's end, at every place of the words.
  for (std::size_t at = 0; at < 24; ++at) {
    std::string text(24, 'a');
    text.insert(at, "\xE2\x82\xAC");
    EXPECT_EQ(FirstInvalidUtf8(text), std::string::npos) << at;
    text[at + 1] = 'x';  // the sequence cut short
    EXPECT_EQ(FirstInvalidUtf8(text), at) << at;
    text = std::string(24, 'a');
    text[at] = '\xFF';
    EXPECT_EQ(FirstInvalidUtf8(text), at) << at;
  }
}

struct LabelCase {
  const char* label;
  bool html;
  const char* text;
};

class LabelTextTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelTextTest, ReadsAsOneLine) {
  EXPECT_EQ(LabelText(GetParam().label, GetParam().html), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, LabelTextTest,
    ::testing::Values(LabelCase{"Route<div>Switch</div>", true, "Route Switch"},
                      LabelCase{"a<br>b<br/>c", true, "a b c"},
                      LabelCase{"<b>Edge</b>&nbsp;<i>Router</i>", true, "Edge Router"},
                      LabelCase{"R&amp;D &lt;lab&gt; &#233;&#xE9; &quot;x&quot;", true,
                                "R&D <lab> \xC3\xA9\xC3\xA9 \"x\""},
                      LabelCase{"&unknown; &amp 5 < 6", true, "&unknown; &amp 5 < 6"},
                      LabelCase{"<span title=\"a>b\">in</span>side", true, "inside"},
                      LabelCase{"x<!-- <br> -->y", true, "xy"},
                      LabelCase{"  a \t\n b  ", false, "a b"},
                      LabelCase{"<b>kept</b>&amp;", false, "<b>kept</b>&amp;"},
                      LabelCase{"\xC2\xA0 no-break \xC2\xA0", false, "no-break"},
                      LabelCase{"&#0;&#xD800;&#99999999;", true,
                                "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}));

}  // namespace
}  // namespace crg::import
