/*
 * Holds the text rules that drawing loaders share and the folds that keep one device from being
 * counted twice. FoldViews runs the folds in order: front and rear views first, then host names
 * repeated across top-level pages. Both take a node out by erasing its index from the list of its
 * page or parent; the shape itself stays in Drawing::shapes, so indexes held elsewhere remain
 * valid. LeftOutNotes records the reason in the notes, where the drawing has them. The walks
 * through nested shapes use explicit stacks, so deep nesting cannot exhaust the call stack.
 */
#include "import/drawing/drawing.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <utility>

#include "base/errors.h"
#include "base/utf8.h"

namespace crg::import {
namespace {

// A drawing holds one shape per node, and the rules across pages walk them all.
static_assert(sizeof(DrawingShape) <= 248, "a shape takes 248 bytes");

// Indexed by the value of ReportField, so the order here must be that of the enum.
constexpr std::array<std::string_view, 4> kFieldNames{"Manufacturer", "Vendor", "Model/Feature",
                                                      "Quantity"};

}  // namespace

std::string_view FieldNameOf(ReportField field) {
  return kFieldNames[static_cast<std::size_t>(field)];
}

bool SameLetters(std::string_view a, std::string_view b) {
  // Texts of different lengths are unequal, and bytes outside A-Z and a-z must match exactly.
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

std::string LowerLetters(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower;
}

std::string TextTooLong() {
  return "is longer than the limit of " + std::to_string(kMaxTextBytes >> 20) + " MiB";
}

std::optional<std::string> TextProblem(std::string_view text) {
  // The size comes first, so that an oversized text is refused without being scanned.
  if (text.size() > kMaxTextBytes) {
    return TextTooLong() + " (" + std::to_string(text.size()) + " bytes)";
  }
  const std::size_t bad = FirstInvalidUtf8(text);
  if (bad == std::string_view::npos) return std::nullopt;
  char byte[8];
  // The cast keeps a byte such as 0xC3 at two digits; as a negative char it would be widened and
  // print as FFFFFFC3. The position in the message counts from 1.
  std::snprintf(byte, sizeof byte, "\\x%02X", static_cast<unsigned char>(text[bad]));
  return "is not valid UTF-8 text (the byte " + std::string(byte) + " at byte " +
         std::to_string(bad + 1) + ")";
}

namespace {

// Whether `name`, as long as `field`, is `field` but for the case of ASCII
// letters, as SameLetters finds (`field` in small letters): a letter of either
// case, with the bit of small letters set, is its small letter; no other byte
// is.
bool SameFieldName(std::string_view name, std::string_view field) {
  for (std::size_t i = 0; i < field.size(); ++i) {
    const char wanted = field[i];
    // The '/' of "model/feature" sorts below 'a' and is compared as it is: with the bit set, the
    // control byte 0x0F would pass for it too.
    const char given = wanted >= 'a' ? static_cast<char>(name[i] | 0x20) : name[i];
    if (given != wanted) return false;
  }
  return true;
}

}  // namespace

std::optional<ReportField> ReportFieldNamed(std::string_view name) {
  // Asked of every attribute of every shape, most of which (id, label, style,
  // link ...) are none of these: the length rules them out at once.
  const auto named = [&](std::string_view field, ReportField report) -> std::optional<ReportField> {
    if (SameFieldName(name, field)) return report;
    return std::nullopt;
  };
  // The five names differ in length, so the length picks the one candidate. It also meets
  // SameFieldName's need for a name as long as the field.
  switch (name.size()) {
    case 12:
      return named("manufacturer", ReportField::Manufacturer);
    case 6:
      return named("vendor", ReportField::Vendor);
    case 5:
      return named("model", ReportField::ModelFeature);
    case 13:
      return named("model/feature", ReportField::ModelFeature);
    case 8:
      return named("quantity", ReportField::Quantity);
    default:
      return std::nullopt;
  }
}

std::string_view DrawingName(std::string_view name, bool fromText) {
  if (!fromText) return name;
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t end = name.size();
  while (end > 0 && name[end - 1] == ' ') --end;
  std::size_t start = end;
  while (start > 0 && digit(name[start - 1])) --start;
  const std::size_t digits = end - start;
  // "Switch-12" has two digits and goes on to the dash; "ASR-1002" has four and stays whole.
  if (digits == 0 || digits > 3) return name;
  std::size_t dash = start;
  while (dash > 0 && name[dash - 1] == ' ') --dash;
  // A dash at the very start leaves no name before it, so "-12" is returned unchanged.
  if (dash < 2 || name[dash - 1] != '-') return name;
  const std::string_view before = name.substr(0, dash - 1);
  // A digit before the dash marks a model number: "C9300-48" stays whole, while "SW-DC-01" becomes
  // "SW-DC".
  if (std::ranges::any_of(before, digit)) return name;
  return before;
}

namespace {

// The notes of the explanation, found by the node they made, so that a fold
// can say why a node it leaves out, and all it holds, is not counted.
class LeftOutNotes {
 public:
  explicit LeftOutNotes(Drawing& drawing) : drawing_(drawing) {}

  // Marks the notes of the shape and of the nodes drawn inside it as not counted. Pages that these
  // nodes link to are not followed, as they may be reached from elsewhere.
  void Mark(ShapeIndex shape, const std::string& rule) {
    if (drawing_.notes.empty()) return;
    // The index is built at the first call, so a run that leaves nothing out does not pay for it.
    // It is not refreshed: shapes and notes must not be added or reordered while this object is in
    // use.
    if (noteOf_.empty()) {
      noteOf_.assign(drawing_.shapes.size(), kNone);
      for (std::size_t note = 0; note < drawing_.notes.size(); ++note) {
        const ShapeIndex made = drawing_.notes[note].shape;
        if (made != kNoShape) noteOf_[made] = static_cast<std::uint32_t>(note);
      }
    }
    const std::string inside =
        "inside " + Quoted(drawing_.shapes[shape].name, '\'') + ", left out: ";
    std::vector<ShapeIndex> stack{shape};
    while (!stack.empty()) {
      const ShapeIndex at = stack.back();
      stack.pop_back();
      if (noteOf_[at] != kNone) {
        ShapeNote& note = drawing_.notes[noteOf_[at]];
        note.counted = false;
        // The shape itself gets the plain rule; a node within it also names the shape, as in
        // "inside 'Rack A REAR', left out: ...".
        note.rule = at == shape ? rule : inside + rule;
      }
      const std::vector<ShapeIndex>& children = drawing_.shapes[at].children;
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
  }

 private:
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  Drawing& drawing_;
  // For each shape the index of its note, or kNone; empty until the first Mark that finds notes.
  std::vector<std::uint32_t> noteOf_;
};

enum class View : std::uint8_t { None, Front, Rear };

// The view a name says it shows, and the name without the view's words.
View ViewOf(std::string_view name, std::string& base) {
  View view = View::None;
  base.clear();
  std::size_t at = 0;
  while (at < name.size()) {
    // For the last word find gives npos, which min turns into the end of the name; the next start
    // then lies past the end and stops the loop.
    const std::size_t end = std::min(name.find(' ', at), name.size());
    std::string word(name.substr(at, end - at));
    at = end + 1;
    if (word.empty()) continue;
    std::string bare;
    // The bare word serves the comparison alone; base receives the word as it was written. "Rack A
    // (FRONT)" gives Front and "Rack A", and a lone "-" has an empty bare word and is dropped.
    for (const char c : word) {
      if (c != '(' && c != ')' && c != '-' && c != ',')
        bare += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    if (bare == "front") {
      view = View::Front;
      continue;
    }
    if (bare == "rear" || bare == "back") {
      view = View::Rear;
      continue;
    }
    if (bare == "view" || bare.empty()) continue;
    if (!base.empty()) base += ' ';
    base += word;
  }
  return view;
}

// Whether a word of the name, its brackets, dashes and commas left out,
// reads "front", "rear" or "back" in any case: ViewOf's test without the
// texts it builds, asked of every node first.
bool HasAViewWord(std::string_view name) {
  // Must be at least the length of the longest word that isView compares. The characters skipped
  // below must stay the same as in ViewOf, or a view would be missed before ViewOf sees it.
  constexpr std::size_t kLongest = 5;  // "front"
  char bare[kLongest];
  std::size_t length = 0;
  // Set by a sixth letter, so that "fronts" is not taken for the "front" already in the buffer.
  bool tooLong = false;
  const auto isView = [&] {
    const std::string_view word(bare, tooLong ? 0 : length);
    return word == "front" || word == "rear" || word == "back";
  };
  for (const char c : name) {
    if (c == ' ') {
      if (isView()) return true;
      length = 0;
      tooLong = false;
    } else if (c != '(' && c != ')' && c != '-' && c != ',') {
      if (length == kLongest) {
        tooLong = true;
      } else {
        bare[length++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      }
    }
  }
  // The last word has no blank after it to trigger the test in the loop.
  return isView();
}

// Folds within one list of siblings: equal names on different pages or under different parents
// never meet. A front and a rear view pair up where ViewOf leaves the same base, compared with
// regard to case.
void FoldViewsIn(Drawing& drawing, std::vector<ShapeIndex>& list,
                 const std::vector<std::uint8_t>& viewWord, LeftOutNotes& notes) {
  std::string base;
  std::unordered_map<std::string, std::pair<ShapeIndex, ShapeIndex>> views;  // base -> front, rear
  constexpr ShapeIndex kNone = std::numeric_limits<ShapeIndex>::max();
  for (const ShapeIndex shape : list) {
    if (viewWord[shape] == 0) continue;
    const View view = ViewOf(drawing.shapes[shape].name, base);
    if (view == View::None) continue;
    auto& pair = views.try_emplace(base, kNone, kNone).first->second;
    (view == View::Front ? pair.first : pair.second) = shape;
  }
  std::vector<ShapeIndex> dropped;
  for (auto& [name, pair] : views) {
    // A view without its counterpart stays under its full name. So does a pair named just "Front
    // view" and "Rear view", since no words would be left to name the result.
    if (pair.first == kNone || pair.second == kNone || name.empty()) continue;
    drawing.shapes[pair.first].name = name;
    dropped.push_back(pair.second);
    notes.Mark(pair.second,
               "the rear view of " + Quoted(name, '\'') + ", counted as its front view");
  }
  if (dropped.empty()) return;
  // Erasing keeps the order of the rest, so the unordered walk through the map does not show in
  // the list.
  std::erase_if(
      list, [&](ShapeIndex shape) { return std::ranges::find(dropped, shape) != dropped.end(); });
}

}  // namespace

void FoldFrontAndRearViews(Drawing& drawing) {
  // The names read once, in the order the nodes are stored: the folds below
  // go through the lists of nodes and would fetch each name from afar.
  std::vector<std::uint8_t> viewWord(drawing.shapes.size(), 0);
  bool views = false;
  for (ShapeIndex shape = 0; shape < drawing.shapes.size(); ++shape) {
    viewWord[shape] = HasAViewWord(drawing.shapes[shape].name) ? 1 : 0;
    views = views || viewWord[shape] != 0;
  }
  if (!views) return;  // nothing to fold
  LeftOutNotes notes(drawing);
  for (DrawingPage& page : drawing.pages) FoldViewsIn(drawing, page.shapes, viewWord, notes);
  // Going through the stored shapes reaches the lists at every depth without recursion. A list of
  // one is skipped, as a pair needs two nodes.
  for (ShapeIndex shape = 0; shape < drawing.shapes.size(); ++shape) {
    if (drawing.shapes[shape].children.size() > 1)
      FoldViewsIn(drawing, drawing.shapes[shape].children, viewWord, notes);
  }
}

// The shape must have a link and a valid linkPage; neither is tested.
std::string PlaceOfLink(const Drawing& drawing, const DrawingShape& shape) {
  const std::string page = "page " + Quoted(drawing.pages[shape.linkPage].name) + ", ";
  return shape.linkFromCell ? page + "cell " + Quoted(shape.link->shape) : page + shape.link->shape;
}

bool IsHostName(std::string_view word) {
  const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  bool letter = false;
  bool named = false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (c >= '0' && c <= '9') {
      // The letter may stand anywhere before the digit: "sw-core-01" counts, while in "10G" the
      // digits come before the letter and it does not.
      named = named || letter;
    } else if (c == '_') {
      // The underscore needs a letter right after it and one somewhere before: "DCGW_KKY" counts,
      // "_KKY" does not.
      named = named || (letter && i + 1 < word.size() && isLetter(word[i + 1]));
    } else if (isLetter(c)) {
      letter = true;
    } else if (c != '-' && c != '.') {
      return false;
    }
  }
  return named;
}

std::string_view LeadingHostName(std::string_view text) {
  // Without a blank the whole text is the word. A text that starts with a blank has an empty first
  // word, which IsHostName refuses.
  const std::string_view word = text.substr(0, text.find(' '));
  return IsHostName(word) ? word : std::string_view();
}

std::string_view HostNameOf(const DrawingShape& shape) {
  return shape.nameFromText ? LeadingHostName(shape.name) : std::string_view();
}

namespace {

struct NoCaseHash {
  std::size_t operator()(std::string_view text) const {
    // 64 bits also where std::size_t has 32 (the web build).
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
      // Capitals are folded exactly as SameLetters does, since keys that compare equal must have
      // equal hashes.
      hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
  }
};

struct NoCaseEqual {
  bool operator()(std::string_view a, std::string_view b) const { return SameLetters(a, b); }
};

// The keys are views that own nothing: the names they point into must neither change nor move
// while the map is in use.
template <typename Value>
using ByHostName = std::unordered_map<std::string_view, Value, NoCaseHash, NoCaseEqual>;

// Whether no report field that both nodes give has two values.
bool SameValues(const DrawingShape& a, const DrawingShape& b) {
  // Looks up the value that counts, which is the first where a field is given twice.
  const auto first = [](const DrawingShape& shape, ReportField field) -> const std::string* {
    for (const ShapeField& given : shape.fields) {
      if (given.field == field) return &given.value;
    }
    return nullptr;
  };
  for (const ShapeField& given : a.fields) {
    const std::string* other = first(b, given.field);
    // The lookup in a cannot fail, as the field comes from a itself. A field that b lacks is no
    // conflict; values that differ in case alone are.
    if (other != nullptr && *other != *first(a, given.field)) return false;
  }
  return true;
}

// Calls `visit` for every node of the page, at every depth, in document
// order, without recursion.
template <typename Visit>
void ForEachNodeOf(const Drawing& drawing, const DrawingPage& page, const Visit& visit) {
  // Pushed in reverse, so that the first node is popped first; the children below likewise, which
  // puts them before their parent's next sibling.
  std::vector<ShapeIndex> stack(page.shapes.rbegin(), page.shapes.rend());
  while (!stack.empty()) {
    const ShapeIndex shape = stack.back();
    stack.pop_back();
    visit(shape);
    const std::vector<ShapeIndex>& children = drawing.shapes[shape].children;
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

}  // namespace

void CountRepeatedDevicesOnce(Drawing& drawing) {
  if (drawing.topLevelPages.size() < 2) return;
  struct First {
    ShapeIndex shape;
    PageIndex page;
  };
  // Host names met on the pages already done, with the place of the first drawing. The keys point
  // into the names in drawing.shapes, which this function neither renames nor reallocates.
  ByHostName<First> seen;
  ByHostName<std::uint32_t> onPage;
  LeftOutNotes notes(drawing);
  for (const PageIndex page : drawing.topLevelPages) {
    onPage.clear();
    // The whole page is counted before anything is erased, so a name used twice on it is known to
    // be ambiguous from its first node on.
    ForEachNodeOf(drawing, drawing.pages[page], [&](ShapeIndex shape) {
      const std::string_view name = HostNameOf(drawing.shapes[shape]);
      if (!name.empty()) ++onPage[name];
    });
    if (onPage.empty()) continue;
    // Decides whether a node goes, and also records it in drawing.repeated and in the notes. It
    // must therefore run once per node, as std::erase_if does.
    const auto drawnBefore = [&](ShapeIndex shape) {
      const DrawingShape& node = drawing.shapes[shape];
      const std::string_view name = HostNameOf(node);
      if (name.empty() || onPage[name] != 1 || node.link) return false;
      const auto found = seen.find(name);
      if (found == seen.end() || !SameValues(drawing.shapes[found->second.shape], node)) {
        return false;
      }
      const std::string& firstPage = drawing.pages[found->second.page].name;
      drawing.repeated.push_back({std::string(name), found->second.page, page});
      notes.Mark(shape, "drawn again: host name " + Quoted(name, '\'') + ", counted on page " +
                            Quoted(firstPage, '\'') +
                            " (one host name on several pages is one device; name the pages "
                            "with --page to count each in full)");
      return true;
    };
    std::vector<std::vector<ShapeIndex>*> lists{&drawing.pages[page].shapes};
    while (!lists.empty()) {
      std::vector<ShapeIndex>& list = *lists.back();
      lists.pop_back();
      // Erased before the children are queued, so the inside of a node left out is not examined,
      // and a device goes into drawing.repeated without those it holds.
      std::erase_if(list, drawnBefore);
      for (const ShapeIndex shape : list) {
        if (!drawing.shapes[shape].children.empty())
          lists.push_back(&drawing.shapes[shape].children);
      }
    }
    ForEachNodeOf(drawing, drawing.pages[page], [&](ShapeIndex shape) {
      const std::string_view name = HostNameOf(drawing.shapes[shape]);
      // Added after the page is finished, so a page is compared with earlier ones and not with
      // itself. try_emplace keeps the first entry: with R1 on pages 1, 2 and 3, both later ones
      // are compared with page 1.
      if (!name.empty() && onPage[name] == 1) seen.try_emplace(name, First{shape, page});
    });
  }
}

void FoldViews(Drawing& drawing, const ReadOptions& options) {
  // Must come first: "R1 front" and "R1 rear" both start with host name R1, and as two nodes on
  // one page they would keep R1 from being matched across pages.
  FoldFrontAndRearViews(drawing);
  if (options.topLevelPages.empty()) CountRepeatedDevicesOnce(drawing);
}

bool OnlyAddresses(std::string_view name) {
  bool digit = false;
  for (const char c : name) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (std::string_view(" ./:-,()").find(c) == std::string_view::npos &&
               !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  // Without a digit it is no address: "Cafe" passes the loop on hexadecimal letters alone but
  // gives false, as does an empty name.
  return digit;
}

}  // namespace crg::import
