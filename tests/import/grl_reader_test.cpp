/*
 * Feeds project texts to LoadProjectFile and checks the model that comes back, or the message of
 * the crg::Error that is thrown. Most tests build a text with WithNodes, ProjectWithDiagram or
 * DeepProject, write it into a ScratchDir and load it from there, so the file handling is
 * exercised along with the parsing. The model is flat: a diagram lists node indices, and a node
 * may give the index of the diagram that holds its components. The tests walk from
 * kTopLevelDiagram along these indices. Three parameterized suites run tables of field values,
 * component counts and faults, while LoadError turns a failed load into a string that can be
 * compared.
 */
#include "import/grl/grl_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "support/project_fixtures.h"

namespace crg::import {
namespace {

using automation::Null;
using automation::Variant;
using crg::testing::kExampleProject;
using crg::testing::ProjectWithDiagram;
using crg::testing::ScratchDir;
using crg::testing::WriteProject;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A project whose top-level diagram holds `nodes`, the text of the array's elements.
std::string WithNodes(const std::string& nodes) {
  // The caller supplies the commas between elements, and an empty string gives an empty array.
  // Since the text is pasted in as it stands, a caller can also pass broken JSON on purpose.
  return ProjectWithDiagram(R"({"nodes": [)" + nodes + "]}");
}

// The message of the error that loading `path` fails with.
std::string LoadError(const std::string& path) {
  // Only crg::Error is turned into a message. An exception of another type leaves the function and
  // fails the test by itself.
  try {
    LoadProjectFile(path);
  } catch (const crg::Error& error) {
    return error.what();
  }
  // Reached only when nothing was thrown. The text matches no expected message, so a load that
  // wrongly succeeds shows up as a failed comparison.
  return "(the project loaded)";
}

// Keeps the order of diagram.nodes, so the ElementsAre checks on the result also check the order
// of the nodes in the file. A node without a name text gives an empty string.
std::vector<std::string> NamesOf(const ProjectModel& model, const Diagram& diagram) {
  std::vector<std::string> names;
  for (NodeIndex node : diagram.nodes) names.emplace_back(NameOf(model, node));
  return names;
}

TEST(GrlReaderTest, LoadsTheExampleOfTheFormat) {
  ScratchDir dir;
  const ProjectModel model = LoadProjectFile(WriteProject(dir, kExampleProject));

  // One diagram is the top level and the other holds the components of Router-1. Hub has no
  // components and so adds none.
  ASSERT_EQ(model.diagrams.size(), 2u);
  EXPECT_THAT(NamesOf(model, model.diagrams[kTopLevelDiagram]),
              ::testing::ElementsAre("Router-1", "Hub"));
  const NodeIndex router = model.diagrams[kTopLevelDiagram].nodes[0];
  const NodeIndex hub = model.diagrams[kTopLevelDiagram].nodes[1];
  // This has to be an ASSERT: the next line dereferences the optional, which is undefined when it
  // is empty, and an EXPECT would carry on to it.
  ASSERT_TRUE(model.nodes[router].components.has_value());
  const Diagram& cards = model.diagrams[*model.nodes[router].components];
  EXPECT_THAT(NamesOf(model, cards), ::testing::ElementsAre("Card-1"));
  EXPECT_FALSE(model.nodes[hub].components.has_value());

  std::vector<std::string> routerFields;
  // A field carries only an index into model.fieldNames, so the name is looked up there.
  // ElementsAre then requires the names in exactly this order.
  for (const Field& field : FieldsOf(model, router)) {
    routerFields.push_back(model.fieldNames[field.name]);
  }
  EXPECT_THAT(routerFields,
              ::testing::ElementsAre("Quantity", "Manufacturer", "Vendor", "Model/Feature"));
  // The router's quantity is the text "2" and the card's is the number 4. Each keeps the kind it
  // was written with, so a text of digits does not become a number.
  EXPECT_EQ(FieldValue(model, router, "Quantity"), Variant("2"));
  EXPECT_EQ(FieldValue(model, router, "Model/Feature"), Variant("R-7200"));
  EXPECT_EQ(FieldValue(model, cards.nodes[0], "Quantity"), Variant(std::int32_t{4}));
  EXPECT_EQ(FieldValue(model, hub, "Quantity"), Variant("3"));
  // Fields not listed, and names that differ only in case, are empty.
  EXPECT_EQ(FieldValue(model, hub, "Vendor"), Variant());
  EXPECT_EQ(FieldValue(model, router, "quantity"), Variant());
}

TEST(GrlReaderTest, ExampleOfTheRepositoryLoads) {
  const ProjectModel model =
      LoadProjectFile(crg::testing::SourcePath("examples/campus.grl").string());
  // Only asks that the example loads and has a node, so that its content can be edited without
  // touching this test.
  EXPECT_FALSE(model.diagrams[kTopLevelDiagram].nodes.empty());
}

TEST(GrlReaderTest, AcceptsWhatTheFormatAllows) {
  // A byte order mark, members in any order, version 1 written as a decimal,
  // empty names, empty values, escapes and a node with an empty component diagram.
  const std::string text =
      "\xEF\xBB\xBF"
      R"({
    "diagram": {"nodes": [
      {"values": {}, "name": ""},
      {"name": "Gr\u00fc\u00dfe", "values": {"": "blank", "Note": "tab\there"}},
      {"components": {"nodes": []}, "name": "Empty shelf"}
    ]},
    "version": 1.0,
    "format": "gralto-project"
  })";
  ScratchDir dir;
  const ProjectModel model = LoadProjectFile(WriteProject(dir, text));

  // The literal is split before the e because a hex escape in C++ takes every hex digit that
  // follows it: "\x9Fe" would be read as one escape.
  EXPECT_THAT(NamesOf(model, model.diagrams[kTopLevelDiagram]),
              ::testing::ElementsAre("",
                                     "Gr\xC3\xBC\xC3\x9F"
                                     "e",
                                     "Empty shelf"));
  // No node here has component nodes, so the numbers 1 and 2 are simply the places of the nodes in
  // the array, counted from 0. The empty field name is looked up like any other.
  EXPECT_EQ(FieldValue(model, 1, ""), Variant("blank"));
  EXPECT_EQ(FieldValue(model, 1, "Note"), Variant("tab\there"));
  // An empty component diagram counts as 0 components, which is not the same as the empty Variant
  // of a node without components.
  EXPECT_EQ(NumComponentsOf(model, 2), Variant(std::int32_t{0}));
}

// One JSON value and the Variant it must become. GoogleTest needs the names to be unique within
// the suite and made of letters, digits or underscores, because they become part of the test
// names. The struct keeps bare pointers, so the texts must outlive the tests.
struct ValueCase {
  const char* name;
  const char* json;
  Variant expected;
};

class GrlValueKindsTest : public ::testing::TestWithParam<ValueCase> {};

// 0.000...0001 with the 1 in the 300th place after the point.
const std::string kLongFraction = "0." + std::string(299, '0') + "1";

TEST_P(GrlValueKindsTest, FollowTheJsonValue) {
  ScratchDir dir;
  // The JSON text is pasted in unquoted, so a case for a text value brings its own quotes. The
  // conversion to std::string is needed because two character pointers cannot be added.
  const std::string text =
      WithNodes(R"({"name": "n", "values": {"Field": )" + std::string(GetParam().json) + "}}");
  const ProjectModel model = LoadProjectFile(WriteProject(dir, text));
  EXPECT_EQ(FieldValue(model, 0, "Field"), GetParam().expected);
}

// The kind follows from how the number is written and from its size. An integer within 32 bits
// becomes an std::int32_t, so 2147483647 does, while 2147483648 becomes a double. A point or an
// exponent gives a double even for a whole number, as with 3.0 and 1e3. 9007199254740993 is 2^53 +
// 1, which a double cannot hold, and the tie rounds to the even neighbour 9007199254740992. "-0"
// is an integer zero. The length 3 given for "a\0b" keeps the constructor from stopping at the
// NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, GrlValueKindsTest,
    ::testing::Values(
        ValueCase{"Text", R"("2")", Variant("2")}, ValueCase{"EmptyText", R"("")", Variant("")},
        ValueCase{"Integer", "4", Variant(std::int32_t{4})},
        ValueCase{"NegativeInteger", "-7", Variant(std::int32_t{-7})},
        ValueCase{"Smallest32Bit", "-2147483648", Variant(std::int32_t{-2147483647 - 1})},
        ValueCase{"Largest32Bit", "2147483647", Variant(std::int32_t{2147483647})},
        ValueCase{"Beyond32Bit", "2147483648", Variant(2147483648.0)},
        ValueCase{"BelowThe32BitRange", "-2147483649", Variant(-2147483649.0)},
        ValueCase{"Beyond64Bit", "18446744073709551616", Variant(18446744073709551616.0)},
        ValueCase{"Fraction", "2.5", Variant(2.5)}, ValueCase{"WholeDecimal", "3.0", Variant(3.0)},
        ValueCase{"Exponent", "1e3", Variant(1000.0)}, ValueCase{"True", "true", Variant(true)},
        ValueCase{"False", "false", Variant(false)}, ValueCase{"Null", "null", Variant(Null{})},
        // Numbers that need every digit to round right, and texts that escapes make.
        ValueCase{"NegativeZero", "-0", Variant(std::int32_t{0})},
        ValueCase{"Beyond53Bits", "9007199254740993", Variant(9007199254740992.0)},
        ValueCase{"ThirtyDigits", "123456789012345678901234567890",
                  Variant(123456789012345678901234567890.0)},
        ValueCase{"ThreeHundredDigitsAfterThePoint", kLongFraction.c_str(), Variant(1e-300)},
        ValueCase{"EscapedNul", R"("a\u0000b")", Variant(std::string("a\0b", 3))},
        ValueCase{"SurrogatePair", R"("\ud83d\ude00")", Variant("\xF0\x9F\x98\x80")}),
    [](const auto& instance) { return std::string(instance.param.name); });

// The texts in `members` start with a comma because they are pasted straight after the name. An
// empty one leaves a node with just a name.
struct NumComponentsCase {
  const char* name;
  const char* members;  // members of the node after its name
  Variant expected;
};

class GrlNumComponentsTest : public ::testing::TestWithParam<NumComponentsCase> {};

TEST_P(GrlNumComponentsTest, IsAsGivenOrCountsTheComponents) {
  ScratchDir dir;
  const std::string text = WithNodes(R"({"name": "n")" + std::string(GetParam().members) + "}");
  const ProjectModel model = LoadProjectFile(WriteProject(dir, text));
  // The node under test has index 0 even where it has component nodes of its own.
  EXPECT_EQ(NumComponentsOf(model, 0), GetParam().expected);
}

// A given numComponents wins over the count, even when the two disagree: 0 is kept although one
// component node is listed. A given null is kept as Null and not replaced by a count. Only when
// the member is absent are the component nodes counted, and without a components member either the
// result is the empty Variant.
INSTANTIATE_TEST_SUITE_P(
    Cases, GrlNumComponentsTest,
    ::testing::Values(
        NumComponentsCase{"NeitherGiven", "", Variant()},
        NumComponentsCase{"CountsTheComponentNodes",
                          R"(, "components": {"nodes": [{"name": "a"}, {"name": "b"}]})",
                          Variant(std::int32_t{2})},
        NumComponentsCase{"EmptyComponents", R"(, "components": {"nodes": []})",
                          Variant(std::int32_t{0})},
        NumComponentsCase{"GivenNumber", R"(, "numComponents": 5)", Variant(std::int32_t{5})},
        NumComponentsCase{"GivenDouble", R"(, "numComponents": 1.5)", Variant(1.5)},
        NumComponentsCase{"GivenText", R"(, "numComponents": "2")", Variant("2")},
        NumComponentsCase{"GivenNull", R"(, "numComponents": null)", Variant(Null{})},
        NumComponentsCase{"GivenOverridesTheComponents",
                          R"(, "numComponents": 0, "components": {"nodes": [{"name": "a"}]})",
                          Variant(std::int32_t{0})}),
    [](const auto& instance) { return std::string(instance.param.name); });

// One broken project text and the message it must cause. The message is split in two so that a
// case can fix the place exactly and yet ask only for a fragment of the explanation after it.
struct LoadErrorCase {
  const char* name;
  std::string text;
  // What follows `Project "<path>"` in the message: all of it, or where
  // `detail` is given, its beginning (the place), with `detail` further on.
  std::string expected;
  std::string detail;
};

class GrlLoadErrorTest : public ::testing::TestWithParam<LoadErrorCase> {};

TEST_P(GrlLoadErrorTest, NamesTheFileThePlaceAndTheFault) {
  ScratchDir dir;
  const std::string path = WriteProject(dir, GetParam().text);
  const std::string message = LoadError(path);
  const std::string expected = "Project " + Quoted(path) + GetParam().expected;
  // With no detail the whole message must match to the last character. Otherwise the expected text
  // must open the message, and the detail may stand anywhere in it.
  if (GetParam().detail.empty()) {
    EXPECT_EQ(message, expected);
  } else {
    EXPECT_THAT(message, StartsWith(expected));
    EXPECT_THAT(message, HasSubstr(GetParam().detail));
  }
}

// Twenty fields F0 to F19 and then F3 once more.
std::string ManyFieldsWithARepeat() {
  std::string fields;
  // Each field ends in a comma and a blank, so the repeated "F3" can follow directly. The object
  // then has 21 members, and the repeat stands 17 places after the first F3, not next to it.
  for (int i = 0; i < 20; ++i) fields += "\"F" + std::to_string(i) + "\": 1, ";
  return WithNodes(R"({"name": "n", "values": {)" + fields + R"("F3": 2}})");
}

// A std::string and not a character array, so that the cases below can join it to literals with +.
const std::string kNode = R"({"name": "n"})";

// Lines and columns count from 1, and the column is that of the character at which reading failed.
// In "Truncated" the last line has 24 characters and the text ends there, so the fault is at
// column 25. In "NumberTooLarge" it is the last digit of 1e400, column 18. In
// "ColumnCountsCharacters" the stray brace is at 84, where a count of bytes would say 86. For the
// encoded surrogate, \xED may start a character and only the \xA0 after it is wrong, hence 14 and
// not 13.
INSTANTIATE_TEST_SUITE_P(
    Syntax, GrlLoadErrorTest,
    ::testing::Values(
        LoadErrorCase{"EmptyFile", "", " is not valid JSON: the file is empty", ""},
        LoadErrorCase{"BlanksOnly", "  \n",
                      " is not valid JSON at line 2, column 1: ", "unexpected end of input"},
        LoadErrorCase{"Truncated",
                      "{\n  \"format\": \"gralto-project\",\n  \"diagram\": {\"nodes\": [",
                      " is not valid JSON at line 3, column 25: ", "unexpected end of input"},
        LoadErrorCase{"StrayBrace", "{\n  \"format\": \"gralto-project\",\n  \"version\": }",
                      " is not valid JSON at line 3, column 14: ", "unexpected '}'"},
        // The column counts characters: the two bytes of each of u-umlaut and sharp s
        // count as one.
        LoadErrorCase{"ColumnCountsCharacters",
                      WithNodes("{\"name\": \"Gr\xC3\xBC\xC3\x9F"
                                "e\", }"),
                      " is not valid JSON at line 1, column 84: ", "unexpected '}'"},
        LoadErrorCase{"InvalidLiteral", R"({"format": tru})",
                      " is not valid JSON at line 1, column 15: ", "invalid literal"},
        // The message quotes what was read, the broken byte escaped.
        LoadErrorCase{"InvalidUtf8", "{\"format\": \"gr\xFF\"}",
                      " is not valid JSON at line 1, column 15: ",
                      "ill-formed UTF-8 byte; last read: '\"gr\\xFF'"},
        // Escapes and bytes that are no UTF-8 text.
        LoadErrorCase{"LoneLowSurrogate", R"({"format": "\udc00"})",
                      " is not valid JSON at line 1, column 18: ",
                      "surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF"},
        LoadErrorCase{"OverlongUtf8", "{\"format\": \"\xC0\xAF\"}",
                      " is not valid JSON at line 1, column 13: ", "ill-formed UTF-8 byte"},
        LoadErrorCase{"EncodedSurrogate", "{\"format\": \"\xED\xA0\x80\"}",
                      " is not valid JSON at line 1, column 14: ", "ill-formed UTF-8 byte"},
        LoadErrorCase{"NumberTooLarge", "{\"format\": \"gralto-project\",\n  \"version\": 1e400}",
                      " is not valid JSON at line 2, column 18: ", "number overflow"},
        LoadErrorCase{"TrailingContent", WithNodes("") + "\n{}",
                      " is not valid JSON at line 2, column 1: ", "expected end of input"}),
    [](const auto& instance) { return std::string(instance.param.name); });

// These texts are valid JSON that does not fit the format, and the message names a path instead of
// a line. Array places count from 0, so the second node is nodes[1], and a field name that
// contains a dot is put in brackets and quotes to keep it apart from the path's own dots. Several
// texts have more than one fault, and the order of the checks shows: the object with "nmae" also
// lacks "name", yet the unknown member is what gets reported. Likewise a wrong version is reported
// although the diagram is missing too.
INSTANTIATE_TEST_SUITE_P(
    Shape, GrlLoadErrorTest,
    ::testing::Values(
        LoadErrorCase{"TopLevelArray", "[]",
                      ": top level: an array is not allowed here (object expected)", ""},
        LoadErrorCase{"TopLevelText", R"("gralto-project")",
                      ": top level: a text is not allowed here (object expected)", ""},
        LoadErrorCase{"WrongFormat", R"({"format": "gralto", "version": 1})",
                      R"(: format: must be the text "gralto-project", not "gralto")", ""},
        LoadErrorCase{
            "FormatNotText", R"({"format": 1})",
            R"(: format: a number is not allowed here (the text "gralto-project" expected))", ""},
        LoadErrorCase{"WrongVersion", R"({"format": "gralto-project", "version": 2})",
                      ": version: must be the number 1, not 2", ""},
        LoadErrorCase{"VersionAsText", R"({"format": "gralto-project", "version": "1"})",
                      ": version: a text is not allowed here (the number 1 expected)", ""},
        LoadErrorCase{"MissingFormat", R"({"version": 1, "diagram": {"nodes": []}})",
                      R"(: top level: missing member "format")", ""},
        LoadErrorCase{"MissingDiagram", R"({"format": "gralto-project", "version": 1})",
                      R"(: top level: missing member "diagram")", ""},
        LoadErrorCase{"UnknownTopMember", R"({"format": "gralto-project", "Version": 1})",
                      R"(: top level: unknown member "Version")", ""},
        LoadErrorCase{"DuplicateTopMember", R"({"format": "gralto-project", "format": "x"})",
                      R"(: top level: duplicate member "format")", ""},
        LoadErrorCase{"DiagramNotObject", ProjectWithDiagram("[]"),
                      ": diagram: an array is not allowed here (object expected)", ""},
        LoadErrorCase{"MissingNodes", ProjectWithDiagram("{}"),
                      R"(: diagram: missing member "nodes")", ""},
        LoadErrorCase{"NodesNotArray", ProjectWithDiagram(R"({"nodes": {}})"),
                      ": diagram.nodes: an object is not allowed here (array expected)", ""},
        LoadErrorCase{"NodeNotObject", WithNodes(kNode + R"(, "Hub")"),
                      ": diagram.nodes[1]: a text is not allowed here (object expected)", ""},
        LoadErrorCase{"NameNotText", WithNodes(R"({"name": 7})"),
                      ": diagram.nodes[0].name: a number is not allowed here (text expected)", ""},
        LoadErrorCase{"MissingName", WithNodes(R"({"values": {}})"),
                      R"(: diagram.nodes[0]: missing member "name")", ""},
        LoadErrorCase{"MisspeltMember", WithNodes(R"({"nmae": "Hub"})"),
                      R"(: diagram.nodes[0]: unknown member "nmae")", ""},
        LoadErrorCase{"DuplicateName", WithNodes(R"({"name": "a", "name": "b"})"),
                      R"(: diagram.nodes[0]: duplicate member "name")", ""},
        LoadErrorCase{"ValuesNotObject", WithNodes(R"({"name": "a", "values": []})"),
                      ": diagram.nodes[0].values: an array is not allowed here (object expected)",
                      ""},
        LoadErrorCase{"DuplicateField",
                      WithNodes(R"({"name": "a", "values": {"Quantity": 1, "Quantity": 2}})"),
                      R"(: diagram.nodes[0].values: duplicate member "Quantity")", ""},
        LoadErrorCase{"DuplicateFieldAmongMany", ManyFieldsWithARepeat(),
                      R"(: diagram.nodes[0].values: duplicate member "F3")", ""},
        LoadErrorCase{"ObjectAsValue",
                      WithNodes(kNode + "," + kNode + "," + kNode +
                                R"(, {"name": "d", "values": {"Quantity": {}}})"),
                      ": diagram.nodes[3].values.Quantity: an object is not allowed here (text, "
                      "number, boolean or null expected)",
                      ""},
        LoadErrorCase{"ArrayAsValue", WithNodes(R"({"name": "a", "values": {"Vendor": [1]}})"),
                      ": diagram.nodes[0].values.Vendor: an array is not allowed here (text, "
                      "number, boolean or null expected)",
                      ""},
        LoadErrorCase{"FieldNameThatNeedsQuotes",
                      WithNodes(R"({"name": "a", "values": {"Vendor.Name": {}}})"),
                      R"(: diagram.nodes[0].values["Vendor.Name"]: an object is not allowed here )"
                      "(text, number, boolean or null expected)",
                      ""},
        LoadErrorCase{"BooleanNumComponents", WithNodes(R"({"name": "a", "numComponents": true})"),
                      ": diagram.nodes[0].numComponents: a boolean is not allowed here (number, "
                      "text or null expected)",
                      ""},
        LoadErrorCase{"ComponentsNotObject", WithNodes(R"({"name": "a", "components": []})"),
                      ": diagram.nodes[0].components: an array is not allowed here (object "
                      "expected)",
                      ""},
        LoadErrorCase{"MissingComponentNodes", WithNodes(R"({"name": "a", "components": {}})"),
                      R"(: diagram.nodes[0].components: missing member "nodes")", ""},
        LoadErrorCase{"UnknownComponentsMember",
                      WithNodes(R"({"name": "a", "components": {"nodes": [], "count": 1}})"),
                      R"(: diagram.nodes[0].components: unknown member "count")", ""},
        LoadErrorCase{
            "FaultInAComponentNode",
            WithNodes(kNode + R"(, {"name": "b", "components": {"nodes": [{"name": "c"}, {}]}})"),
            R"(: diagram.nodes[1].components.nodes[1]: missing member "name")", ""}),
    [](const auto& instance) { return std::string(instance.param.name); });

// A file that cannot be opened and one that opens but cannot be read give different messages, and
// both end with the system's reason.
TEST(GrlReaderTest, UnreadableFileNamesTheSystemsReason) {
  ScratchDir dir;
  const std::string missing = (dir / "missing.grl").string();
  EXPECT_EQ(LoadError(missing),
            "Cannot open project " + Quoted(missing) + ": No such file or directory");
#ifdef _WIN32
  // Windows has its own words for a folder that is opened as a file.
  EXPECT_THAT(LoadError(dir.path().string()),
              HasSubstr(" project " + Quoted(dir.path().string()) + ": "));
#else
  // On POSIX systems a directory can be opened for reading and only the read fails, so this says
  // "Cannot read" where the missing file said "Cannot open".
  EXPECT_EQ(LoadError(dir.path().string()),
            "Cannot read project " + Quoted(dir.path().string()) + ": Is a directory");
#endif
}

// A project nested `depth` levels deep: each diagram holds one node L<level>
// whose components are the next diagram; the innermost diagram holds
// `innermost` (the text of its nodes array's elements).
std::string DeepProject(int depth, const std::string& innermost) {
  std::string text = R"({"format": "gralto-project", "version": 1, "diagram": )";
  // The reserve saves regrowing a text of nearly two megabytes. A level adds 22 characters up to
  // the L, up to five digits, 17 more up to the next diagram and 3 to close it: 47 at most for the
  // depths used here.
  text.reserve(text.size() + static_cast<std::size_t>(depth) * 48 + innermost.size());
  for (int level = 0; level < depth; ++level) {
    text += R"({"nodes": [{"name": "L)" + std::to_string(level) + R"(", "components": )";
  }
  text += R"({"nodes": [)" + innermost + "]}";
  // Each round closes the node, the array and the diagram of one level. The last brace, added
  // below, closes the project.
  for (int level = 0; level < depth; ++level) text += "}]}";
  return text + "}";
}

// Texts are scanned eight bytes at a time: what ends a plain run of a text (a
// quote, an escape, a control character) or makes it non-ASCII is read the
// same at every place of a word, and across the reader's 64 KiB blocks.
TEST(GrlReaderTest, TextsReadTheSameWhereverTheirSpecialBytesFall) {
  struct Special {
    const char* written;
    const char* read;
  };
  // The left side is how the text is written in the file and the right side what must be read. An
  // escape and the plain UTF-8 bytes of the same character must give the same result, as the two
  // spellings of \xC3\xA9 show.
  const std::vector<Special> specials = {{R"(\")", "\""},
                                         {R"(\\)", "\\"},
                                         {R"(\n)", "\n"},
                                         {R"(\u00e9)", "\xC3\xA9"},
                                         {"\xC3\xA9", "\xC3\xA9"},
                                         {"\xE2\x82\xAC\xC3\xA9", "\xE2\x82\xAC\xC3\xA9"}};
  ScratchDir dir;
  // The lengths lie on both sides of multiples of eight. Counted from the start of the text, 7
  // puts the special byte last in the first word, 8 puts it first in the second word, and 9 puts
  // it one further.
  for (const std::size_t lead : {0u, 1u, 3u, 7u, 8u, 9u, 15u, 16u, 17u}) {
    const std::string pad(lead, 'a');
    // One file for each: a file that the fast reading gives up on is read
    // again by the careful parser, which would hide a fault of the other texts.
    for (const Special& special : specials) {
      // The padding is repeated after the special bytes, so the plain run that follows them and
      // the closing quote move as well.
      const std::string path = WriteProject(
          dir, WithNodes(R"({"name": ")" + pad + special.written + "z" + pad + R"("})"));
      const ProjectModel model = LoadProjectFile(path);
      EXPECT_THAT(NamesOf(model, model.diagrams[kTopLevelDiagram]),
                  ::testing::ElementsAre(pad + special.read + "z" + pad))
          << "after " << lead << " bytes: " << special.written;
    }

    // Raw control characters, which JSON forbids inside a text, then bytes that are not UTF-8: one
    // that cannot occur at all, a lead byte without its continuation, and a bad byte right after a
    // good character.
    for (const char* fault : {"\x01", "\x1F", "\xFF", "\xC3(", "\xC3\xA9\xFF"}) {
      const std::string path =
          WriteProject(dir, WithNodes(R"({"name": ")" + std::string(lead, 'a') + fault + "z\"}"));
      EXPECT_THAT(LoadError(path), HasSubstr("is not valid JSON"))
          << "after " << lead << " bytes: " << Quoted(fault);
    }
  }

  // A text that the end of the first block cuts, with non-ASCII on both sides.
  constexpr std::size_t kNameStart = 65536 - 40;
  // The name is 64 bytes long and is to start at 65496. The block ends at 65536, 40 bytes into it,
  // so one accented letter and 38 x lie before the cut, and 22 x and the other accented letter
  // after it.
  const std::string name = "\xC3\xA9" + std::string(60, 'x') + "\xC3\xA9";
  const std::string text = ProjectWithDiagram(R"({"nodes": [{"name": ")" + name + R"("}]})");
  // Blanks after the opening brace are allowed in JSON, so they can push the name to its place.
  // The subtraction is unsigned and relies on the name starting before kNameStart in the unpadded
  // text.
  const std::string padded = text.substr(0, 1) + std::string(kNameStart - text.find(name), ' ') +
                             text.substr(1);
  // Confirms that the name really straddles the block's end. If the wrapper around the diagram
  // changed so that it no longer did, the test would stop here instead of passing without testing
  // the cut.
  ASSERT_GT(padded.find(name) + name.size(), 65536u);
  ASSERT_LT(padded.find(name), 65536u);
  const ProjectModel model = LoadProjectFile(WriteProject(dir, padded));
  EXPECT_THAT(NamesOf(model, model.diagrams[kTopLevelDiagram]), ::testing::ElementsAre(name));
}

TEST(GrlReaderTest, DeepNestingLoadsAndIsDestroyedWithoutRecursion) {
  // Deep enough that a function calling itself once per level would be likely to exhaust the
  // stack.
  constexpr int kDepth = 40000;
  ScratchDir dir;
  const std::string path = WriteProject(dir, DeepProject(kDepth, ""));
  {
    // The model lives in a block of its own, so its destructor runs inside the test and a crash
    // there counts against it.
    const ProjectModel model = LoadProjectFile(path);
    // Every level adds one diagram and one node, and the innermost diagram is empty, so there is
    // one diagram more than there are nodes.
    ASSERT_EQ(model.diagrams.size(), static_cast<std::size_t>(kDepth) + 1);
    ASSERT_EQ(model.nodes.size(), static_cast<std::size_t>(kDepth));
    // Each level's node opens to the next level's diagram.
    DiagramIndex diagram = kTopLevelDiagram;
    for (int level = 0; level < kDepth; ++level) {
      // The checks in this loop are ASSERTs: each step depends on the one before, and going on
      // after a fault would read through a bad index or report thousands of failures.
      const Diagram& current = model.diagrams[diagram];
      ASSERT_EQ(current.nodes.size(), 1u) << "level " << level;
      const Node& node = model.nodes[current.nodes[0]];
      std::string name = "L";
      name += std::to_string(level);
      ASSERT_EQ(NameOf(model, current.nodes[0]), name);
      ASSERT_TRUE(node.components.has_value());
      diagram = *node.components;
    }
    EXPECT_TRUE(model.diagrams[diagram].nodes.empty());
  }
}

TEST(GrlReaderTest, FaultDeepDownNamesAShortenedPath) {
  ScratchDir dir;
  const std::string path = WriteProject(dir, DeepProject(40000, R"({"name": 5})"));
  const std::string message = LoadError(path);
  // Each level adds ".components.nodes[0]", 20 characters, so the full path would run to some
  // 800,000. The limit also covers the file's own path.
  EXPECT_LT(message.size(), 500u) << message;
  EXPECT_THAT(message, StartsWith("Project " + Quoted(path) +
                                  ": diagram.nodes[0].components.nodes[0].components"));
  // The start and the end of the path are both kept and the dots stand for the middle, so the
  // reader still sees which member of the innermost node is wrong.
  EXPECT_THAT(message, HasSubstr("..."));
  EXPECT_THAT(message, ::testing::EndsWith(
                           ".components.nodes[0].components.nodes[0].components.nodes[0].name: "
                           "a number is not allowed here (text expected)"));
}

}  // namespace
}  // namespace crg::import
