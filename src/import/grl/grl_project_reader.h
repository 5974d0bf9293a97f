// The reader of a project file's JSON events: it builds the project model from
// the events that either JSON reader hands it (the fast tokenizer, the careful
// parser), checks the format as it goes, and throws at the first value that
// breaks it, naming the file, the JSON path and what is wrong.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/errors.h"
#include "base/recent_texts.h"
#include "base/utf8.h"
#include "import/project_model.h"

namespace crg::import::grl {

using automation::Variant;
using Json = nlohmann::json;

// The parser's own description of a syntax error, without its error code and
// its location (which counts columns in bytes; ours count characters).
inline std::string SyntaxProblem(std::string_view what) {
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

inline std::string_view KindPhrase(JsonKind kind) {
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
inline std::string Shown(const Variant& value) {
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
inline std::string FieldStep(std::string_view name) {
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

inline constexpr std::array<std::string_view, 3> kTopMembers{"format", "version", "diagram"};
inline constexpr std::array<std::string_view, 1> kDiagramMembers{"nodes"};
inline constexpr std::array<std::string_view, 4> kNodeMembers{"name", "values", "components",
                                                       "numComponents"};

inline constexpr std::string_view kFormatText = "gralto-project";

struct MemberTable {
  std::span<const std::string_view> names;
  std::uint32_t required;  // one bit per member, in the order of `names`
};

inline MemberTable MembersOf(Place place) {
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
  bool string(std::string& value) {
    // A name or a field's text goes straight to the model's texts.
    Frame& frame = frames_.back();
    if (frame.place == Place::Values) {
      AddField(frame, StoredValue{Variant::Kind::Text, model_.texts.Add(value)});
      return true;
    }
    if (frame.place == Place::Node && frame.member == kName) {
      model_.nodes[frame.target].name = model_.texts.Add(value);
      return true;
    }
    return Scalar(JsonKind::Text, std::move(value));
  }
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

  // The value of the field being read, as the next field of the frame's node.
  void AddField(const Frame& frame, StoredValue value) {
    model_.fields.push_back({fieldName_, value});
    ++model_.nodes[frame.target].fieldCount;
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
        Node& node = model_.nodes[frame.target];  // its name, a text, is taken by string()
        if (frame.member == kNumComponents && kind != JsonKind::Boolean) {
          node.numComponents = model_.Store(value);
          return true;
        }
        break;
      }
      case Place::Values:
        AddField(frame, model_.Store(value));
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
        case Place::Nodes: {
          // Built by appending: GCC 12 warns falsely (-Wrestrict) on "[" + text here.
          std::string step(1, '[');
          step += std::to_string(frame.elements - 1);
          step += ']';
          steps.push_back(std::move(step));
          break;
        }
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
    // Nodes repeat a few field names over and over: those are found among
    // the recent ones by a comparison, without hashing them.
    FieldNameIndex& recent = recentFieldNames_[RecentTextSlot(name)];
    if (recent != kNoFieldName && SameText(model_.fieldNames[recent], name)) return recent;
    if (const auto known = fieldNameIndex_.find(name); known != fieldNameIndex_.end()) {
      recent = known->second;
      return recent;
    }
    CheckRoomFor(model_.fieldNames.size(), "field names");
    const auto index = static_cast<FieldNameIndex>(model_.fieldNames.size());
    model_.fieldNames.push_back(name);
    fieldNameIndex_.emplace(name, index);
    recent = index;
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
  static constexpr FieldNameIndex kNoFieldName = std::numeric_limits<FieldNameIndex>::max();
  std::array<FieldNameIndex, kRecentTexts> recentFieldNames_ = MakeNoRecentFieldNames();
  static constexpr std::array<FieldNameIndex, kRecentTexts> MakeNoRecentFieldNames() {
    std::array<FieldNameIndex, kRecentTexts> none{};
    none.fill(kNoFieldName);
    return none;
  }
};

}  // namespace crg::import::grl
