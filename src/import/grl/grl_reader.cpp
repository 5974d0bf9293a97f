#include "import/grl/grl_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <streambuf>
#include <unordered_map>
#include <unordered_set>

#include "base/checked_int.h"
#include "base/errors.h"
#include "base/utf8.h"
#include "import/file_input.h"

namespace crg::import {
namespace {

using automation::Variant;
using Json = nlohmann::json;

// Feeds the project file to the parser in large blocks, so that the file is
// streamed rather than held in memory. A read error is thrown through the
// parser (which takes no other exception for the end of the file).
class FileBuffer : public std::streambuf {
 public:
  explicit FileBuffer(ProjectFile& file) : file_(file), block_(kBlockSize) {}

  std::size_t bytesRead() const { return bytesRead_; }

 protected:
  int_type underflow() override {
    const std::size_t got = file_.Read(block_.data(), block_.size());
    if (got == 0) return traits_type::eof();
    bytesRead_ += got;
    setg(block_.data(), block_.data(), block_.data() + got);
    return traits_type::to_int_type(block_[0]);
  }

 private:
  static constexpr std::size_t kBlockSize = 1 << 16;
  ProjectFile& file_;
  std::vector<char> block_;
  std::size_t bytesRead_ = 0;
};

// The parser's own description of a syntax error, without its error code and
// its location (which counts columns in bytes; ours count characters).
std::string SyntaxProblem(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    if (const auto end = what.find("] "); end != std::string_view::npos)
      what.remove_prefix(end + 2);
  }
  if (what.starts_with("parse error")) {
    if (const auto column = what.find("column "); column != std::string_view::npos) {
      if (const auto colon = what.find(": ", column); colon != std::string_view::npos) {
        what.remove_prefix(colon + 2);
      }
    }
  }
  // The parser shows the token it read last, which may be a whole text of
  // the file: it is shown as any value is, cut to a length a message can hold.
  constexpr std::string_view kLastRead = "last read: '";
  if (const auto at = what.find(kLastRead); at != std::string_view::npos && what.ends_with('\'')) {
    const std::string_view token =
        what.substr(at + kLastRead.size(), what.size() - at - kLastRead.size() - 1);
    return WithInvalidBytesEscaped(what.substr(0, at)) + "last read: " + Quoted(token, '\'');
  }
  return WithInvalidBytesEscaped(what);
}

enum class JsonKind { Object, Array, Text, Number, Boolean, Null };

std::string_view KindPhrase(JsonKind kind) {
  switch (kind) {
    case JsonKind::Object:
      return "an object";
    case JsonKind::Array:
      return "an array";
    case JsonKind::Text:
      return "a text";
    case JsonKind::Number:
      return "a number";
    case JsonKind::Boolean:
      return "a boolean";
    case JsonKind::Null:
      return "null";
  }
  return "a value";
}

// A scalar as the file wrote it, for messages.
std::string Shown(const Variant& value) {
  switch (value.kind()) {
    case Variant::Kind::Text:
      return Quoted(value.AsText());
    case Variant::Kind::Int32:
      return std::to_string(value.AsInt32());
    case Variant::Kind::Double: {
      std::array<char, 32> digits{};
      const auto end =
          std::to_chars(digits.data(), digits.data() + digits.size(), value.AsDouble());
      return std::string(digits.data(), end.ptr);
    }
    case Variant::Kind::Boolean:
      return value.AsBoolean() ? "true" : "false";
    case Variant::Kind::Null:
      return "null";
    default:
      return std::string(automation::KindName(value.kind()));
  }
}

// A field's step in a JSON path: its name, or ["name"] where the name is
// empty or holds characters that would make the path ambiguous.
std::string FieldStep(std::string_view name) {
  const bool plain = !name.empty() && name.find_first_of(".[]\" \t\n\\") == std::string_view::npos;
  if (plain) return std::string(name);
  std::string step = "[\"";
  for (const char c : name) {
    if (c == '"' || c == '\\') step += '\\';
    step += c;
  }
  return step + "\"]";
}

// Where the parser stands: the file's outermost value, the top-level object, a
// diagram object, a diagram's array of nodes, a node object, a node's values.
enum class Place : std::uint8_t { Root, Top, Diagram, Nodes, Node, Values };

enum TopMember { kFormat, kVersion, kDiagramMember };
enum DiagramMember { kNodesMember };
enum NodeMember { kName, kValues, kComponents, kNumComponents };

constexpr std::array<std::string_view, 3> kTopMembers{"format", "version", "diagram"};
constexpr std::array<std::string_view, 1> kDiagramMembers{"nodes"};
constexpr std::array<std::string_view, 4> kNodeMembers{"name", "values", "components",
                                                       "numComponents"};

constexpr std::string_view kFormatText = "gralto-project";

struct MemberTable {
  std::span<const std::string_view> names;
  std::uint32_t required;  // one bit per member, in the order of `names`
};

MemberTable MembersOf(Place place) {
  switch (place) {
    case Place::Top:
      return {kTopMembers, 0b111};
    case Place::Diagram:
      return {kDiagramMembers, 0b1};
    case Place::Node:
      return {kNodeMembers, 0b1};
    default:
      return {};
  }
}

struct Frame {
  Place place;
  std::uint32_t target = 0;  // the diagram (Diagram, Nodes) or node (Node, Values)
  std::uint32_t seen = 0;    // members given so far (Top, Diagram, Node)
  int member = -1;           // the member whose value is being read (Top, Diagram, Node)
  std::size_t elements = 0;  // elements begun so far (Nodes)
};

// Builds the model from the parser's events. It keeps its own stack of places
// rather than recursing, and throws at the first value that breaks the format.
class ProjectReader {
 public:
  ProjectReader(const std::string& path, ProjectModel& model) : path_(path), model_(model) {
    frames_.push_back({Place::Root});
  }

  std::optional<std::size_t> syntaxErrorPosition;
  std::string syntaxProblem;

  // ---- the parser's events ----

  bool null() { return Scalar(JsonKind::Null, automation::Null{}); }
  bool boolean(bool value) { return Scalar(JsonKind::Boolean, value); }
  bool number_integer(std::int64_t value) {
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max()) {
      return Scalar(JsonKind::Number, static_cast<std::int32_t>(value));
    }
    return Scalar(JsonKind::Number, static_cast<double>(value));
  }
  bool number_unsigned(std::uint64_t value) {
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
      return Scalar(JsonKind::Number, static_cast<std::int32_t>(value));
    }
    return Scalar(JsonKind::Number, static_cast<double>(value));
  }
  bool number_float(double value, const std::string& /*text*/) {
    return Scalar(JsonKind::Number, value);
  }
  bool string(std::string& value) { return Scalar(JsonKind::Text, std::move(value)); }
  bool binary(Json::binary_t& /*value*/) { return false; }  // JSON has none

  bool start_object(std::size_t /*elements*/) {
    Frame& frame = BeginValue();
    switch (frame.place) {
      case Place::Root:
        frames_.push_back({Place::Top});
        return true;
      case Place::Top:
        if (frame.member == kDiagramMember) {
          frames_.push_back({Place::Diagram, NewDiagram()});
          return true;
        }
        break;
      case Place::Nodes: {
        const NodeIndex node = NewNode();
        model_.diagrams[frame.target].nodes.push_back(node);
        frames_.push_back({Place::Node, node});
        return true;
      }
      case Place::Node: {
        const NodeIndex node = frame.target;
        if (frame.member == kValues) {
          bigFieldSet_.clear();
          CheckRoomFor(model_.fields.size(), "fields");
          model_.nodes[node].firstField = static_cast<std::uint32_t>(model_.fields.size());
          frames_.push_back({Place::Values, node});
          return true;
        }
        if (frame.member == kComponents) {
          const DiagramIndex diagram = NewDiagram();
          model_.nodes[node].components = diagram;
          frames_.push_back({Place::Diagram, diagram});
          return true;
        }
        break;
      }
      default:
        break;
    }
    NotAllowed(JsonKind::Object);
  }

  bool end_object() {
    const Frame& frame = frames_.back();
    const MemberTable table = MembersOf(frame.place);
    if (const std::uint32_t missing = table.required & ~frame.seen; missing != 0) {
      const auto first = static_cast<std::size_t>(std::countr_zero(missing));
      FailAt(frames_.size() - 1, "missing member " + Quoted(table.names[first]));
    }
    frames_.pop_back();
    return true;
  }

  bool start_array(std::size_t /*elements*/) {
    Frame& frame = BeginValue();
    if (frame.place == Place::Diagram && frame.member == kNodesMember) {
      frames_.push_back({Place::Nodes, frame.target});
      return true;
    }
    NotAllowed(JsonKind::Array);
  }

  bool end_array() {
    frames_.pop_back();
    return true;
  }

  bool key(std::string& name) {
    Frame& frame = frames_.back();
    if (frame.place == Place::Values) {
      fieldName_ = FieldNameIndexOf(name);
      CheckFieldIsNew(FieldsOf(model_, frame.target), fieldName_);
      return true;
    }
    const MemberTable table = MembersOf(frame.place);
    for (std::size_t i = 0; i < table.names.size(); ++i) {
      if (table.names[i] != name) continue;
      const std::uint32_t bit = 1u << i;
      if ((frame.seen & bit) != 0) {
        FailAt(frames_.size() - 1, "duplicate member " + Quoted(name));
      }
      frame.seen |= bit;
      frame.member = static_cast<int>(i);
      return true;
    }
    FailAt(frames_.size() - 1, "unknown member " + Quoted(name));
  }

  bool parse_error(std::size_t position, const std::string& /*lastToken*/,
                   const nlohmann::detail::exception& error) {
    syntaxErrorPosition = position;
    syntaxProblem = SyntaxProblem(error.what());
    return false;
  }

 private:
  // Counts an element of a nodes array as begun, so that paths name it.
  Frame& BeginValue() {
    Frame& frame = frames_.back();
    if (frame.place == Place::Nodes) ++frame.elements;
    return frame;
  }

  bool Scalar(JsonKind kind, Variant value) {
    Frame& frame = BeginValue();
    switch (frame.place) {
      case Place::Top:
        if (frame.member == kFormat && kind == JsonKind::Text) {
          if (value.AsText() != kFormatText) {
            FailAt(frames_.size(),
                   "must be the text " + Quoted(kFormatText) + ", not " + Shown(value));
          }
          return true;
        }
        if (frame.member == kVersion && kind == JsonKind::Number) {
          const bool one =
              value.is(Variant::Kind::Int32) ? value.AsInt32() == 1 : value.AsDouble() == 1.0;
          if (!one) FailAt(frames_.size(), "must be the number 1, not " + Shown(value));
          return true;
        }
        break;
      case Place::Node: {
        Node& node = model_.nodes[frame.target];
        if (frame.member == kName && kind == JsonKind::Text) {
          node.name = model_.texts.Add(value.AsText());
          return true;
        }
        if (frame.member == kNumComponents && kind != JsonKind::Boolean) {
          node.numComponents = model_.Store(value);
          return true;
        }
        break;
      }
      case Place::Values:
        model_.fields.push_back({fieldName_, model_.Store(value)});
        ++model_.nodes[frame.target].fieldCount;
        return true;
      default:
        break;
    }
    NotAllowed(kind);
  }

  // What the current place takes, for messages.
  std::string_view Expected() const {
    const Frame& frame = frames_.back();
    switch (frame.place) {
      case Place::Top:
        if (frame.member == kFormat) return "the text \"gralto-project\"";
        if (frame.member == kVersion) return "the number 1";
        return "object";
      case Place::Diagram:
        return "array";
      case Place::Node:
        if (frame.member == kName) return "text";
        if (frame.member == kNumComponents) return "number, text or null";
        return "object";
      case Place::Values:
        return "text, number, boolean or null";
      default:
        return "object";
    }
  }

  [[noreturn]] void NotAllowed(JsonKind kind) {
    FailAt(frames_.size(), std::string(KindPhrase(kind)) + " is not allowed here (" +
                               std::string(Expected()) + " expected)");
  }

  // The JSON path through the first `frames` frames: each frame adds the
  // member or element of it that is being read.
  std::string Path(std::size_t frames) const {
    std::vector<std::string> steps;
    for (std::size_t i = 0; i < frames; ++i) {
      const Frame& frame = frames_[i];
      switch (frame.place) {
        case Place::Root:
          break;
        case Place::Top:
          steps.emplace_back(kTopMembers[frame.member]);
          break;
        case Place::Diagram:
          steps.emplace_back(kDiagramMembers[frame.member]);
          break;
        case Place::Nodes:
          steps.push_back("[" + std::to_string(frame.elements - 1) + "]");
          break;
        case Place::Node:
          steps.emplace_back(kNodeMembers[frame.member]);
          break;
        case Place::Values:
          steps.push_back(FieldStep(model_.fieldNames[fieldName_]));
          break;
      }
    }
    if (steps.empty()) return "top level";

    // A path through thousands of levels is shortened to its first and last steps.
    constexpr std::size_t kHead = 8;
    constexpr std::size_t kTail = 16;
    std::size_t tailStart = kHead;
    if (steps.size() > kHead + kTail + 1) {
      tailStart = steps.size() - kTail;
      while (steps[tailStart].starts_with('[')) --tailStart;
    }
    std::string path;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      if (i == kHead && tailStart > kHead) {
        path += "...";
        i = tailStart;
      } else if (i > 0 && !steps[i].starts_with('[')) {
        path += '.';
      }
      path += steps[i];
    }
    return path;
  }

  [[noreturn]] void FailAt(std::size_t frames, const std::string& problem) const {
    throw Error("Project " + Quoted(path_) + ": " + Path(frames) + ": " + problem);
  }

  // Field names must be unique within a node. A node with many fields is
  // checked through a set rather than by scanning its fields.
  void CheckFieldIsNew(std::span<const Field> fields, FieldNameIndex name) {
    constexpr std::size_t kScanLimit = 16;
    bool isNew = true;
    if (fields.size() < kScanLimit) {
      for (const Field& field : fields) {
        if (field.name == name) isNew = false;
      }
    } else {
      if (bigFieldSet_.empty()) {
        for (const Field& field : fields) bigFieldSet_.insert(field.name);
      }
      isNew = bigFieldSet_.insert(name).second;
    }
    if (!isNew) {
      FailAt(frames_.size() - 1, "duplicate member " + Quoted(model_.fieldNames[name]));
    }
  }

  FieldNameIndex FieldNameIndexOf(const std::string& name) {
    if (const auto known = fieldNameIndex_.find(name); known != fieldNameIndex_.end()) {
      return known->second;
    }
    CheckRoomFor(model_.fieldNames.size(), "field names");
    const auto index = static_cast<FieldNameIndex>(model_.fieldNames.size());
    model_.fieldNames.push_back(name);
    fieldNameIndex_.emplace(name, index);
    return index;
  }

  DiagramIndex NewDiagram() {
    CheckRoomFor(model_.diagrams.size(), "diagrams");
    model_.diagrams.emplace_back();
    return static_cast<DiagramIndex>(model_.diagrams.size() - 1);
  }

  NodeIndex NewNode() {
    CheckRoomFor(model_.nodes.size(), "nodes");
    model_.nodes.emplace_back();
    return static_cast<NodeIndex>(model_.nodes.size() - 1);
  }

  void CheckRoomFor(std::size_t count, std::string_view what) const {
    if (count >= std::numeric_limits<std::uint32_t>::max()) {
      FailAt(frames_.size(), "too many " + std::string(what) + " for one project");
    }
  }

  const std::string& path_;
  ProjectModel& model_;
  std::vector<Frame> frames_;
  FieldNameIndex fieldName_ = 0;  // the field of the node's values being read
  std::unordered_set<FieldNameIndex> bigFieldSet_;
  std::unordered_map<std::string, FieldNameIndex> fieldNameIndex_;
};

// Sizes the model for a typical project of the file's size (a node of four
// short fields takes some 150 bytes), so that a large project is not copied
// again and again as it grows. Room that stays unused is never touched.
void ReserveFor(ProjectModel& model, const std::string& path) {
  std::error_code unknownSize;
  const std::uintmax_t bytes = std::filesystem::file_size(path, unknownSize);
  if (unknownSize) return;
  const auto nodes = static_cast<std::size_t>(bytes / 128);
  model.nodes.reserve(nodes);
  model.fields.reserve(nodes * 4);
}

// The fast tokenizer reads the project file through this, in large blocks
// (the file is streamed, never held whole).
class BlockStream {
 public:
  static constexpr int kEnd = -1;

  explicit BlockStream(ProjectFile& file) : file_(file), block_(kBlockSize) {}

  // The next byte (0 to 255), or kEnd after the last.
  int Peek() {
    if (at_ == end_ && !Refill()) return kEnd;
    return static_cast<unsigned char>(*at_);
  }
  int Take() {
    const int c = Peek();
    if (c != kEnd) ++at_;
    return c;
  }
  // Appends to `out` the bytes up to the first that `stops` (or the end).
  template <typename Stops>
  void TakeUntil(std::string& out, Stops stops) {
    for (;;) {
      const char* from = at_;
      while (at_ != end_ && !stops(static_cast<unsigned char>(*at_))) ++at_;
      out.append(from, static_cast<std::size_t>(at_ - from));
      if (at_ != end_ || !Refill()) return;
    }
  }

 private:
  static constexpr std::size_t kBlockSize = 1 << 16;

  bool Refill() {
    if (ended_) return false;
    const std::size_t got = file_.Read(block_.data(), block_.size());
    if (got == 0) ended_ = true;
    at_ = block_.data();
    end_ = at_ + got;
    return got > 0;
  }

  ProjectFile& file_;
  std::vector<char> block_;
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  bool ended_ = false;
};

// A tokenizer of JSON built for speed, for the files that are valid: it hands
// a ProjectReader the same events as the careful parser, in the same order,
// without recursion however deep the file nests. At anything it does not take
// (any fault of the syntax, a text that is not well-formed UTF-8, a number too
// large for a double) it gives up and returns false; the careful parser then
// reads the file again and says what is wrong. It takes nothing that the
// careful parser refuses.
class FastTokenizer {
 public:
  FastTokenizer(BlockStream& in, ProjectReader& reader) : in_(in), reader_(reader) {}

  // Whether the whole file was one valid JSON value, every event handed on.
  bool Parse() {
    // A byte order mark at the start is passed over, as the careful parser does.
    if (in_.Peek() == 0xEF) {
      in_.Take();
      if (in_.Take() != 0xBB || in_.Take() != 0xBF) return false;
    }
    bool valueNext = true;  // else a ',' or the end of a container
    for (;;) {
      SkipBlanks();
      if (valueNext) {
        const int c = in_.Peek();
        if (c == '{' || c == '[') {
          if (!Open(static_cast<char>(c), valueNext)) return false;
        } else {
          if (!Scalar(c)) return false;
          valueNext = false;
        }
        continue;
      }
      if (open_.empty()) return in_.Peek() == BlockStream::kEnd;
      const int c = in_.Take();
      const char open = open_.back();
      if (c == ',') {
        if (open == '{') {
          SkipBlanks();
          if (!KeyAndColon()) return false;
        }
        valueNext = true;
      } else if (c == (open == '{' ? '}' : ']')) {
        open_.pop_back();
        Close(open);
      } else {
        return false;
      }
    }
  }

 private:
  static constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);

  // Opens an object or an array (`open` is '{' or '['). One that is empty is
  // closed at once, and then no value comes next; else an object's first key
  // is read, and a value comes next.
  bool Open(char open, bool& valueNext) {
    in_.Take();
    if (open == '{') {
      reader_.start_object(kUnknownSize);
    } else {
      reader_.start_array(kUnknownSize);
    }
    SkipBlanks();
    if (in_.Peek() == (open == '{' ? '}' : ']')) {
      in_.Take();
      Close(open);
      valueNext = false;
      return true;
    }
    open_.push_back(open);
    return open == '[' || KeyAndColon();
  }

  void Close(char open) {
    if (open == '{') {
      reader_.end_object();
    } else {
      reader_.end_array();
    }
  }

  void SkipBlanks() {
    for (int c = in_.Peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = in_.Peek()) {
      in_.Take();
    }
  }

  bool KeyAndColon() {
    if (in_.Peek() != '"' || !Text()) return false;
    reader_.key(text_);
    SkipBlanks();
    return in_.Take() == ':';
  }

  bool Scalar(int c) {
    switch (c) {
      case '"':
        if (!Text()) return false;
        reader_.string(text_);
        return true;
      case 't':
        if (!Word("true")) return false;
        reader_.boolean(true);
        return true;
      case 'f':
        if (!Word("false")) return false;
        reader_.boolean(false);
        return true;
      case 'n':
        if (!Word("null")) return false;
        reader_.null();
        return true;
      default:
        return Number();
    }
  }

  bool Word(std::string_view word) {
    for (const char c : word) {
      if (in_.Take() != c) return false;
    }
    return true;
  }

  static bool IsDigit(int c) { return c >= '0' && c <= '9'; }

  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?, converted as the
  // careful parser converts: a whole number that fits 64 bits stays one,
  // anything else is strtod's double, which must be finite.
  bool Number() {
    text_.clear();
    const auto digits = [&] {
      if (!IsDigit(in_.Peek())) return false;
      while (IsDigit(in_.Peek())) text_ += static_cast<char>(in_.Take());
      return true;
    };
    if (in_.Peek() == '-') text_ += static_cast<char>(in_.Take());
    if (in_.Peek() == '0') {
      text_ += static_cast<char>(in_.Take());
    } else if (!digits()) {
      return false;
    }
    bool whole = true;
    if (in_.Peek() == '.') {
      whole = false;
      text_ += static_cast<char>(in_.Take());
      if (!digits()) return false;
    }
    if (in_.Peek() == 'e' || in_.Peek() == 'E') {
      whole = false;
      text_ += static_cast<char>(in_.Take());
      if (in_.Peek() == '+' || in_.Peek() == '-') text_ += static_cast<char>(in_.Take());
      if (!digits()) return false;
    }
    char* end = nullptr;
    if (whole) {
      errno = 0;
      if (text_.front() == '-') {
        const long long value = std::strtoll(text_.c_str(), &end, 10);
        if (errno == 0) return reader_.number_integer(value);
      } else {
        const unsigned long long value = std::strtoull(text_.c_str(), &end, 10);
        if (errno == 0) return reader_.number_unsigned(value);
      }
    }
    const double value = std::strtod(text_.c_str(), &end);
    if (!std::isfinite(value)) return false;
    return reader_.number_float(value, text_);
  }

  static int HexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The four hexadecimal digits of a \u escape, or -1.
  int Escaped16() {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = HexDigit(in_.Take());
      if (digit < 0) return -1;
      value = value << 4 | digit;
    }
    return value;
  }

  void AppendUtf8(std::uint32_t code) {
    if (code < 0x80) {
      text_ += static_cast<char>(code);
    } else if (code < 0x800) {
      text_ += static_cast<char>(0xC0 | code >> 6);
      text_ += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      text_ += static_cast<char>(0xE0 | code >> 12);
      text_ += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      text_ += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text_ += static_cast<char>(0xF0 | code >> 18);
      text_ += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      text_ += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      text_ += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // A text in double quotes into text_: escapes resolved (a surrogate only as
  // half of a pair), no control character unescaped, well-formed UTF-8.
  bool Text() {
    in_.Take();  // the opening quote
    text_.clear();
    for (;;) {
      in_.TakeUntil(text_, [](unsigned char c) { return c == '"' || c == '\\' || c < 0x20; });
      const int c = in_.Take();
      if (c == '"') break;
      if (c != '\\') return false;  // a control character, or the end of the file
      const int escape = in_.Take();
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          text_ += static_cast<char>(escape);
          break;
        case 'b':
          text_ += '\b';
          break;
        case 'f':
          text_ += '\f';
          break;
        case 'n':
          text_ += '\n';
          break;
        case 'r':
          text_ += '\r';
          break;
        case 't':
          text_ += '\t';
          break;
        case 'u': {
          const int high = Escaped16();
          if (high < 0 || (high >= 0xDC00 && high <= 0xDFFF)) return false;
          std::uint32_t code = static_cast<std::uint32_t>(high);
          if (high >= 0xD800 && high <= 0xDBFF) {
            if (in_.Take() != '\\' || in_.Take() != 'u') return false;
            const int low = Escaped16();
            if (low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + static_cast<std::uint32_t>(low - 0xDC00);
          }
          AppendUtf8(code);
          break;
        }
        default:
          return false;
      }
    }
    return WellFormedUtf8(text_);
  }

  static bool WellFormedUtf8(std::string_view text) {
    // Most texts are ASCII: eight bytes at a time until a byte is not.
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      if ((word & 0x8080808080808080ull) != 0) break;
    }
    const std::string_view rest = text.substr(i);
    if (std::ranges::none_of(rest, [](char c) { return (c & 0x80) != 0; })) return true;
    return FirstInvalidUtf8(rest) == std::string_view::npos;
  }

  BlockStream& in_;
  ProjectReader& reader_;
  std::vector<char> open_;  // the containers open, '{' or '['
  std::string text_;
};

// The file read by the fast tokenizer. Nothing when that tokenizer gives up:
// the careful parser then reads the file again and says what is wrong, as it
// always has. Throws as LoadProjectFile does for a file that cannot be read,
// and for a valid JSON file that breaks the format.
std::optional<ProjectModel> LoadQuickly(ProjectFile& file) {
  // A file that cannot be read again (a pipe) is left to the careful parser.
  if (!file.Seekable()) return std::nullopt;
  const std::string& path = file.path();
  BlockStream stream(file);
  ProjectModel model;
  ReserveFor(model, path);
  ProjectReader reader(path, model);
  if (!FastTokenizer(stream, reader).Parse()) return std::nullopt;
  return model;
}

}  // namespace

ProjectModel LoadProjectFile(const std::string& path) {
  ProjectFile file(path);
  return LoadProjectFile(file);
}

ProjectModel LoadProjectFile(ProjectFile& file) {
  const std::string& path = file.path();
  if (std::optional<ProjectModel> model = LoadQuickly(file)) return std::move(*model);
  // The careful parser reads the file again from its start.
  file.Rewind();
  FileBuffer buffer(file);
  std::istream stream(&buffer);

  ProjectModel model;
  ReserveFor(model, path);
  ProjectReader reader(path, model);
  const bool parsed = Json::sax_parse(stream, &reader);

  if (parsed) return model;
  if (buffer.bytesRead() == 0) {
    throw Error("Project " + Quoted(path) + " is not valid JSON: the file is empty");
  }
  // The parser counts the character at fault as read (the end of the file too).
  const std::size_t position = reader.syntaxErrorPosition.value_or(1);
  const std::size_t offset = position > 0 ? position - 1 : 0;
  std::string where;
  if (const auto place = file.PlaceOfByte(offset)) {
    where = " at line " + std::to_string(place->line) + ", column " + std::to_string(place->column);
  } else {
    where = " at byte " + std::to_string(position);
  }
  throw Error("Project " + Quoted(path) + " is not valid JSON" + where + ": " +
              reader.syntaxProblem);
}

}  // namespace crg::import
