// A drawing as every drawing loader (diagrams.net, ...) reads it, before it
// becomes a project: pages of shapes, shapes inside shapes, and shapes that
// link to a page. Each loader decides which of its file's shapes are nodes
// and fills this model; BuildProject turns it into the in-process application's one project
// model by the rules that all drawings share.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/work_in_order.h"
#include "import/project_model.h"

namespace crg::import {

using PageIndex = std::uint32_t;
using ShapeIndex = std::uint32_t;

inline constexpr ShapeIndex kNoShape = std::numeric_limits<ShapeIndex>::max();

// The node fields that a drawing can give, with the names under which the
// project's nodes list them ("Manufacturer", "Vendor", "Model/Feature",
// "Quantity").
enum class ReportField : std::uint8_t { Manufacturer, Vendor, ModelFeature, Quantity };

std::string_view FieldNameOf(ReportField field);

// Whether the texts are equal but for the case of ASCII letters, as drawing
// formats compare the names of data items, pages and files.
bool SameLetters(std::string_view a, std::string_view b);

// The text with its ASCII capitals in lower case: texts that SameLetters finds
// equal have one key.
std::string LowerLetters(std::string_view text);

// The report field that a drawing's data item of this name gives, matched
// without regard to (ASCII) case: "manufacturer", "Vendor", "MODEL" and
// "Model/Feature" ("Model" stands for "Model/Feature", since many drawing
// formats allow no "/" in a name), "quantity". Nothing for any other name.
std::optional<ReportField> ReportFieldNamed(std::string_view name);

// Most bytes of a node's name, or of one of its fields, that a drawing may
// give (a name must fit 32,767 characters anyway): a longer one is an error
// that names the shape, before the text is copied.
inline constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;

// The problem with a node's text (a name, a field's value) that a reader
// takes as it is from its file: "is not valid UTF-8 text (the byte \xC3 at
// byte 12)", "is longer than the limit of 1 MiB (1,048,577 bytes)"; nothing
// when the text is fine.
std::optional<std::string> TextProblem(std::string_view text);

// "is longer than the limit of 1 MiB".
std::string TextTooLong();

// Whether `text` is short and ASCII, which TextProblem always finds fine:
// most texts of a drawing are, and need not be asked of it.
inline bool ShortAscii(std::string_view text) {
  constexpr std::size_t kShort = 64;
  static_assert(kShort <= kMaxTextBytes);
  if (text.size() > kShort) return false;
  // Eight bytes at a time, and the last eight (read again where the length
  // is a multiple of eight, which does no harm): no byte with its high bit set.
  std::uint64_t bits = 0;
  const auto word = [&](std::size_t at) {
    std::uint64_t read = 0;
    std::memcpy(&read, text.data() + at, 8);
    bits |= read;
  };
  if (text.size() >= 8) {
    for (std::size_t at = 0; at + 8 <= text.size(); at += 8) word(at);
    word(text.size() - 8);
  } else {
    for (const char c : text) bits |= static_cast<unsigned char>(c);
  }
  return (bits & 0x8080808080808080ull) == 0;
}

// An optional value kept on the heap: as std::optional reads and assigns,
// but in the room of one pointer, for a value that few of many holders have.
// Copies copy the value.
template <typename T>
class HeapOptional {
 public:
  HeapOptional() = default;
  // Not explicit, as optional's are: `link = PageLink{...}`, `{..., std::nullopt}`.
  HeapOptional(std::nullopt_t) {}
  HeapOptional(T value) : value_(std::make_unique<T>(std::move(value))) {}
  HeapOptional(const HeapOptional& other)
      : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  HeapOptional(HeapOptional&&) noexcept = default;
  HeapOptional& operator=(const HeapOptional& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  HeapOptional& operator=(HeapOptional&&) noexcept = default;
  ~HeapOptional() = default;

  bool has_value() const { return value_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return value_.get(); }
  T* operator->() { return value_.get(); }
  void reset() { value_.reset(); }

 private:
  std::unique_ptr<T> value_;
};

struct ShapeField {
  ReportField field;
  std::string value;
};

// A shape's report fields, in the order given: read and grown as a vector
// is, its fields contiguous. A shape gives each of the four at most once
// that counts, so four lie in place, inside the shape; a fifth (a field
// given twice) puts all of them on the heap. A shape made on a worker
// thread is moved into the drawing on the calling thread, and fields in
// place go with it, into memory that the rest of the run reuses once the
// drawing is freed; fields on the heap would stay in the worker's memory,
// which the calling thread never reuses (a third of a large drawing's
// memory), and cost an allocation each.
class ShapeFields {
 public:
  static constexpr std::size_t kInPlace = 4;

  ShapeFields() = default;
  ShapeFields(std::initializer_list<ShapeField> fields) { *this = fields; }
  ShapeFields& operator=(std::initializer_list<ShapeField> fields) {
    clear();
    reserve(fields.size());
    for (const ShapeField& field : fields) push_back(field);
    return *this;
  }
  // Takes the fields of the list, into place where they fit.
  ShapeFields(std::vector<ShapeField>&& fields) { *this = std::move(fields); }
  ShapeFields& operator=(std::vector<ShapeField>&& fields) {
    clear();
    reserve(fields.size());
    for (ShapeField& field : fields) emplace_back() = std::move(field);
    return *this;
  }

  ShapeField* begin() { return onHeap_ ? onHeap_->data() : inPlace_.data(); }
  ShapeField* end() { return begin() + size(); }
  const ShapeField* begin() const { return onHeap_ ? onHeap_->data() : inPlace_.data(); }
  const ShapeField* end() const { return begin() + size(); }
  std::size_t size() const { return onHeap_ ? onHeap_->size() : count_; }
  bool empty() const { return size() == 0; }
  ShapeField& operator[](std::size_t i) { return begin()[i]; }
  const ShapeField& operator[](std::size_t i) const { return begin()[i]; }

  void reserve(std::size_t fields) {
    if (fields > kInPlace) ToHeap().reserve(fields);
  }
  ShapeField& emplace_back() {
    if (!onHeap_ && count_ < kInPlace) return inPlace_[count_++];
    return ToHeap().emplace_back();
  }
  void push_back(ShapeField&& field) { emplace_back() = std::move(field); }
  void push_back(const ShapeField& field) { emplace_back() = field; }
  // No field left, and no memory kept for them.
  void clear() {
    for (std::size_t i = 0; i < count_; ++i) inPlace_[i] = ShapeField{};
    count_ = 0;
    onHeap_.reset();
  }

 private:
  std::vector<ShapeField>& ToHeap() {
    if (!onHeap_) {
      std::vector<ShapeField> all;
      all.reserve(kInPlace * 2);
      std::move(inPlace_.begin(), inPlace_.begin() + count_, std::back_inserter(all));
      clear();
      onHeap_ = std::move(all);
    }
    return *onHeap_;
  }

  std::array<ShapeField, kInPlace> inPlace_{};    // the first count_ in use
  HeapOptional<std::vector<ShapeField>> onHeap_;  // every field, where not in place
  std::uint8_t count_ = 0;
};

struct PageLink {
  std::string pageId;  // the id of the page that the link names (DrawingPage::id)
  // Where the shape stands on its page, for messages: a cell's id, or a
  // Visio shape's place written out ("shape 7 ("Switch")"). The whole place
  // (PlaceOfLink) is written only for a message: most links are named in none.
  std::string shape;
};

// A shape that is a node of the project: 248 bytes, its fields (most often
// all it holds) in place, as a drawing holds one for each of its nodes and
// every rule across pages walks them.
struct DrawingShape {
  std::string name;
  // The shape's report fields; where one field is given twice, the first counts.
  // A field not given reads as an empty text.
  ShapeFields fields;
  // The nodes drawn inside the shape, in document order: its first components.
  std::vector<ShapeIndex> children;
  // The page whose nodes follow the children as the shape's components.
  HeapOptional<PageLink> link;
  // Whether the name is the shape's own text (its label), which may end in a
  // copy number; a name taken from a stencil, master, picture or layer is
  // kept as it is.
  bool nameFromText = true;
  // Whether PageLink::shape is a cell's id (for a link's messages), and the
  // page the shape stands on (kept here, in room the shape has anyway): the
  // page graph finds the pages that hold links by it, and so every shape that
  // links must have it set (AppendPart does).
  bool linkFromCell = true;
  PageIndex linkPage = 0;
};

struct DrawingPage {
  std::string id;    // what links name
  std::string name;  // shown in messages
  // The page's outermost nodes, in document order.
  std::vector<ShapeIndex> shapes;
  // What the page holds besides its nodes, for the warnings: its nodes at
  // every depth, its shapes with a label, and its pictures.
  std::uint32_t nodeCount = 0;
  std::uint32_t labelledShapes = 0;
  std::uint32_t pictures = 0;
};

// Why one shape of a drawing is counted or not, for the explanation.
struct ShapeNote {
  PageIndex page = 0;
  std::string id;      // the cell's or shape's id
  std::string label;   // its text, as one line
  std::string family;  // the catalogue's family, the master, or "plain shape"
  std::string kind;    // "equipment", "place", ..., "unknown"
  bool counted = false;
  std::string rule;             // the rule that decided
  ShapeIndex shape = kNoShape;  // the node it made, where it is one
};

// A device drawn again on a later top-level page, under the same host name:
// counted once, where it is drawn first.
struct RepeatedDevice {
  std::string name;  // the host name that both drawings show
  PageIndex first = 0;
  PageIndex again = 0;
};

// What a reader is asked besides the drawing.
struct ReadOptions {
  // Fill Drawing::notes with one note per shape.
  bool explain = false;
  // The pages, by name, that make the top-level diagram instead of the pages
  // that no link reaches; empty for the usual rule.
  std::vector<std::string> topLevelPages;
  // Threads that make pages beside the calling thread; 0 makes every page on
  // the calling thread. The drawing read is the same either way.
  unsigned threads = WorkerThreads();
};

struct Drawing {
  std::vector<DrawingPage> pages;  // in file order
  std::vector<DrawingShape> shapes;
  // The pages whose nodes, page after page, make the top-level diagram.
  std::vector<PageIndex> topLevelPages;
  // With ReadOptions::explain: one note per shape, page after page.
  std::vector<ShapeNote> notes;
  // The devices that CountRepeatedDevicesOnce left out, in the order met.
  std::vector<RepeatedDevice> repeated;
};

// The top-level pages that ReadOptions::topLevelPages names (names match
// without regard to case), in the order given. Throws crg::Error naming
// `path` for a name that no page has:
//   Project "<path>": the drawing has no page "<name>" (its pages: "A", "B")
std::vector<PageIndex> NamedPages(const Drawing& drawing, const std::vector<std::string>& names,
                                  const std::string& path);

// The warnings that a run shows for the drawing: one for each page that
// gives no equipment while it holds labelled shapes or pictures, one where
// the report will list no item at all although the drawing has shapes, and
// one where devices drawn on several pages are counted once.
std::vector<std::string> DrawingWarnings(const Drawing& drawing, const std::string& path);

// Where the shape of a link stands, for messages: page "Site A", cell "7"
// (or shape 7 ("Switch")).
std::string PlaceOfLink(const Drawing& drawing, const DrawingShape& shape);

// Folds the two views of one thing drawn side by side into one: among the
// nodes of one page or one node, a node named as a front view ("Rack A
// FRONT", "Front view", "R730 front") and one named as the rear view of the
// same ("Rack A REAR", "... back") are one thing. The front view stays, named
// without the view's word, with its components; the rear view goes with all
// it holds, so that units are not counted twice.
void FoldFrontAndRearViews(Drawing& drawing);

// Whether a word is a host name: made of letters, digits, '-', '_' and '.'
// only, with a digit after a letter ("PE90KKY01", "sw-core-01", "R1") or a
// '_' between letters ("DCGW_KKY"). A generic name ("Switch"), a size or an
// ordinal ("10G", "3rd") is none.
bool IsHostName(std::string_view word);

// The host name that `text` starts with (its first word, where IsHostName);
// empty for any other.
std::string_view LeadingHostName(std::string_view text);

// The host name that a node's own text starts with; empty for any other, and
// for a name taken from a stencil, master, picture or layer.
std::string_view HostNameOf(const DrawingShape& shape);

// Counts once a device drawn on several top-level pages, as pages that are
// views of one network (physical, logical, routing) draw it on each: a node
// whose host name (HostNameOf, without regard to case) names one node only
// on its page, and one node on an earlier top-level page, is that device
// drawn again where no report field that both give differs. It is left out
// with all it holds, at any depth of its page, unless it links to a page;
// the one drawn first stays. Each one left out is in drawing.repeated, and
// its note (and those of what it holds) says so. Generic names ("Switch" on
// the pages of two offices) stay on each page.
void CountRepeatedDevicesOnce(Drawing& drawing);

// The drawing as a run counts it: the front and rear views of one thing
// folded, and, where the top-level pages are those no link reaches rather
// than pages the options name, each device drawn on several of them counted
// once.
void FoldViews(Drawing& drawing, const ReadOptions& options);

// A drawing's name as the report lists it. A copy number that ends the
// shape's own text is cut, as numbered copies of one device count as one
// ("Switch-12", "SW-DC-01"), but only where it is one: a dash, then one to
// three digits and nothing else, after a part that holds no digit. A model
// number stays whole ("ASR-1002", "C9300-48P", "N252-048"), and so does a
// name taken from a stencil, master, picture or layer. The name kept is the
// start of `name` (no copy).
std::string_view DrawingName(std::string_view name, bool fromText);

// Whether a name holds nothing but addresses and numbers ("10.2.2.130/26",
// "fe80::1"): a label that says nothing of the device, which its type (the
// stencil's or master's name) then names.
bool OnlyAddresses(std::string_view name);

// The pages that no node's link reaches, in file order. Pages that only links
// reach, but no walk from those pages reaches (a cycle of links with no way
// in, as when every page has a "home" button), add their first page in file
// order, until every page is walked from one of the pages returned. Links to
// pages that do not exist are left to BuildProject.
std::vector<PageIndex> PagesNoLinkReaches(const Drawing& drawing);

// Most nodes that unfolding links may add to a project beyond one for each of
// the drawing's shapes (pages that a cycle of links walks in more than one way).
inline constexpr std::uint64_t kMaxUnfoldedNodes = 1'000'000;

// The project that the drawing stands for. Its top-level diagram holds the
// nodes of drawing.topLevelPages, page after page. A node's component diagram
// holds the nodes of its children, then those of the page its link names:
//   - a page linked from several shapes is walked under each;
//   - a link to a page already open on the walk's path (the page the shape
//     stands on, or one whose walk led here) is navigation and is skipped, so
//     that every cycle of links ends;
//   - a node with no components has no component diagram.
// A page's nodes are made once and shared wherever its walk cannot meet the
// path above it, so that a page linked from many shapes costs its nodes once.
// Fields: text values under the names of FieldNameOf. The drawing is taken
// by value, and freed at once when the project is made: its memory, in one
// piece, is then free for the stages after.
//
// Throws crg::Error, naming `path`:
//   Project "<path>": <place>: links to page "<id>", which the drawing does not have
//   Project "<path>": <place>: the links to pages unfold to more than N nodes
// where N is the number of shapes plus `maxUnfoldedNodes`.
ProjectModel BuildProject(Drawing drawing, const std::string& path,
                          std::uint64_t maxUnfoldedNodes = kMaxUnfoldedNodes);

}  // namespace crg::import
