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

constexpr std::array<std::string_view, 4> kFieldNames{"Manufacturer", "Vendor", "Model/Feature",
                                                      "Quantity"};

constexpr PageIndex kNoPage = std::numeric_limits<PageIndex>::max();
constexpr NodeIndex kNoNode = std::numeric_limits<NodeIndex>::max();
constexpr ShapeIndex kNoShape = std::numeric_limits<ShapeIndex>::max();

// The pages of a drawing and the links between them: page P links to page Q
// when a node on P, at any depth, links to Q.
class PageGraph {
 public:
  // Throws for a link to a page that does not exist when `path` is given.
  PageGraph(const Drawing& drawing, const std::string* path) {
    for (PageIndex page = 0; page < drawing.pages.size(); ++page) {
      byId_.emplace(drawing.pages[page].id, page);  // the first of equal ids counts
    }
    links_.resize(drawing.pages.size());
    std::vector<ShapeIndex> pending;
    for (PageIndex page = 0; page < drawing.pages.size(); ++page) {
      const std::vector<ShapeIndex>& top = drawing.pages[page].shapes;
      pending.assign(top.rbegin(), top.rend());
      while (!pending.empty()) {
        const DrawingShape& shape = drawing.shapes[pending.back()];
        pending.pop_back();
        if (shape.link) {
          const PageIndex target = Find(shape.link->pageId);
          if (target != kNoPage) {
            links_[page].push_back(target);
          } else if (path != nullptr) {
            throw Error("Project " + Quoted(*path) + ": " + shape.link->place + ": links to page " +
                        Quoted(shape.link->pageId) + ", which the drawing does not have");
          }
        }
        pending.insert(pending.end(), shape.children.rbegin(), shape.children.rend());
      }
    }
  }

  PageIndex Find(const std::string& id) const {
    const auto found = byId_.find(id);
    return found == byId_.end() ? kNoPage : found->second;
  }

  const std::vector<PageIndex>& LinksOf(PageIndex page) const { return links_[page]; }
  std::size_t size() const { return links_.size(); }

  // The strongly connected components of the graph (Tarjan's algorithm,
  // without recursion): pages that reach each other share a number.
  std::vector<std::uint32_t> Components() const {
    const std::size_t count = links_.size();
    std::vector<std::uint32_t> component(count, kNoPage);
    std::vector<std::uint32_t> order(count, kNoPage);
    std::vector<std::uint32_t> low(count, 0);
    std::vector<bool> onStack(count, false);
    std::vector<PageIndex> stack;
    std::vector<std::pair<PageIndex, std::size_t>> walk;  // page, next link to follow
    std::uint32_t visited = 0;
    std::uint32_t components = 0;
    for (PageIndex start = 0; start < count; ++start) {
      if (order[start] != kNoPage) continue;
      walk.emplace_back(start, 0);
      order[start] = low[start] = visited++;
      stack.push_back(start);
      onStack[start] = true;
      while (!walk.empty()) {
        auto& [page, next] = walk.back();
        if (next < links_[page].size()) {
          const PageIndex target = links_[page][next++];
          if (order[target] == kNoPage) {
            order[target] = low[target] = visited++;
            stack.push_back(target);
            onStack[target] = true;
            walk.emplace_back(target, 0);
          } else if (onStack[target]) {
            low[page] = std::min(low[page], order[target]);
          }
          continue;
        }
        const PageIndex done = page;
        walk.pop_back();
        if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[done]);
        if (low[done] == order[done]) {
          PageIndex member = kNoPage;
          do {
            member = stack.back();
            stack.pop_back();
            onStack[member] = false;
            component[member] = components;
          } while (member != done);
          ++components;
        }
      }
    }
    return component;
  }

 private:
  std::unordered_map<std::string_view, PageIndex> byId_;
  std::vector<std::vector<PageIndex>> links_;
};

// Marks `start` and every page that links lead to from it, without recursion.
void MarkReached(const PageGraph& graph, PageIndex start, std::vector<bool>& reached) {
  if (reached[start]) return;
  reached[start] = true;
  std::vector<PageIndex> pending{start};
  while (!pending.empty()) {
    const PageIndex page = pending.back();
    pending.pop_back();
    for (const PageIndex target : graph.LinksOf(page)) {
      if (!reached[target]) {
        reached[target] = true;
        pending.push_back(target);
      }
    }
  }
}

// Unfolds the drawing into the project with an explicit stack of tasks, so
// that neither deep nesting nor long chains of links recurse.
class ProjectBuilder {
 public:
  ProjectBuilder(Drawing& drawing, const std::string& path, std::uint64_t maxUnfoldedNodes)
      : drawing_(drawing),
        path_(path),
        maxNodes_(std::min<std::uint64_t>(drawing.shapes.size() + maxUnfoldedNodes,
                                          std::numeric_limits<NodeIndex>::max() - 1)),
        graph_(drawing, &path),
        component_(graph_.Components()),
        openInComponent_(drawing.pages.size(), 0),
        onPath_(drawing.pages.size(), false),
        pageDiagram_(drawing.pages.size(), kNoDiagram),
        firstNode_(drawing.shapes.size(), kNoNode) {
    for (const std::string_view name : kFieldNames) model_.fieldNames.emplace_back(name);
    model_.diagrams.emplace_back();  // kTopLevelDiagram
    model_.nodes.reserve(drawing.shapes.size());
  }

  ProjectModel Build() {
    for (auto page = drawing_.topLevelPages.rbegin(); page != drawing_.topLevelPages.rend();
         ++page) {
      tasks_.push_back({Task::AppendPage, *page, kTopLevelDiagram});
    }
    Run();
    // A node whose components all were skipped links has none.
    for (Node& node : model_.nodes) {
      if (node.components && model_.diagrams[*node.components].nodes.empty()) {
        node.components.reset();
      }
    }
    CheckUnfoldedSize();
    return std::move(model_);
  }

 private:
  static constexpr DiagramIndex kNoDiagram = std::numeric_limits<DiagramIndex>::max();

  struct Task {
    enum Kind : std::uint8_t {
      MakeNode,     // subject: a shape; its node joins diagram `target`
      AppendPage,   // subject: a page; its nodes join diagram `target`
      AppendNodes,  // subject: a diagram; its nodes join diagram `target`
      EnterPage,    // subject: a page; `target`: the shape whose link opened it
      LeavePage,    // subject: a page
    } kind;
    std::uint32_t subject;
    std::uint32_t target;
    ShapeIndex via = kNoShape;  // AppendPage: the shape whose link names the page
  };

  void Run() {
    while (!tasks_.empty()) {
      const Task task = tasks_.back();
      tasks_.pop_back();
      switch (task.kind) {
        case Task::MakeNode:
          MakeNode(task.subject, task.target);
          break;
        case Task::AppendPage: {
          // The walk of the page, if it needs one, goes above: it runs first.
          const std::size_t append = tasks_.size();
          tasks_.push_back({Task::AppendNodes, 0, task.target});
          tasks_[append].subject = PageNodes(task.subject, task.via);
          break;
        }
        case Task::AppendNodes: {
          const std::vector<NodeIndex>& from = model_.diagrams[task.subject].nodes;
          std::vector<NodeIndex>& into = model_.diagrams[task.target].nodes;
          into.insert(into.end(), from.begin(), from.end());
          break;
        }
        case Task::EnterPage:
          onPath_[task.subject] = true;
          ++openInComponent_[component_[task.subject]];
          via_.push_back(task.target);
          break;
        case Task::LeavePage:
          onPath_[task.subject] = false;
          --openInComponent_[component_[task.subject]];
          via_.pop_back();
          break;
      }
    }
  }

  // The diagram that holds the nodes of `page` walked from here: the one made
  // before where the walk cannot meet the path above (no page on the path is
  // reachable from `page`), else a new one, filled by tasks pushed here.
  DiagramIndex PageNodes(PageIndex page, ShapeIndex via) {
    // Every page on the path reaches `page`; one that `page` reaches too
    // shares its component of the graph.
    const bool meetsPath = openInComponent_[component_[page]] != 0;
    if (!meetsPath && pageDiagram_[page] != kNoDiagram) return pageDiagram_[page];
    const DiagramIndex diagram = NewDiagram();
    if (!meetsPath) pageDiagram_[page] = diagram;
    tasks_.push_back({Task::LeavePage, page, 0});
    const std::vector<ShapeIndex>& shapes = drawing_.pages[page].shapes;
    for (auto shape = shapes.rbegin(); shape != shapes.rend(); ++shape) {
      tasks_.push_back({Task::MakeNode, *shape, diagram});
    }
    tasks_.push_back({Task::EnterPage, page, via});
    return diagram;
  }

  void MakeNode(ShapeIndex shapeIndex, DiagramIndex into) {
    DrawingShape& shape = drawing_.shapes[shapeIndex];
    const NodeIndex node = NewNode(shapeIndex);
    model_.diagrams[into].nodes.push_back(node);

    PageIndex target = kNoPage;
    if (shape.link) {
      target = graph_.Find(shape.link->pageId);
      if (onPath_[target]) target = kNoPage;  // navigation: back, home
    }
    if (shape.children.empty()) {
      if (target != kNoPage) {
        const DiagramIndex components = PageNodes(target, shapeIndex);
        model_.nodes[node].components = components;
      }
      return;
    }
    const DiagramIndex components = NewDiagram();
    model_.nodes[node].components = components;
    if (target != kNoPage) tasks_.push_back({Task::AppendPage, target, components, shapeIndex});
    for (auto child = shape.children.rbegin(); child != shape.children.rend(); ++child) {
      tasks_.push_back({Task::MakeNode, *child, components});
    }
  }

  NodeIndex NewNode(ShapeIndex shapeIndex) {
    DrawingShape& shape = drawing_.shapes[shapeIndex];
    if (model_.nodes.size() >= maxNodes_) {
      throw Error("Project " + Quoted(path_) + ": " + WayIn() +
                  ": the links to pages unfold to more than " + std::to_string(maxNodes_) +
                  " nodes");
    }
    const auto node = static_cast<NodeIndex>(model_.nodes.size());
    shapeOf_.push_back(shapeIndex);
    model_.nodes.emplace_back();
    Node& entry = model_.nodes.back();
    entry.firstField = static_cast<std::uint32_t>(model_.fields.size());

    const NodeIndex first = firstNode_[shapeIndex];
    if (first != kNoNode) {  // the shape's texts moved into its first node
      const Node& made = model_.nodes[first];
      entry.name = made.name;
      entry.fieldCount = made.fieldCount;
      for (std::uint32_t i = 0; i < made.fieldCount; ++i) {
        model_.fields.push_back(model_.fields[made.firstField + i]);
      }
      return node;
    }
    firstNode_[shapeIndex] = node;
    entry.name = model_.texts.Add(DrawingName(shape.name, shape.nameFromText));
    shape.name.clear();
    shape.name.shrink_to_fit();
    std::uint8_t given = 0;
    for (ShapeField& field : shape.fields) {
      const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(field.field));
      if ((given & bit) != 0) continue;
      given |= bit;
      Field& made = model_.fields.emplace_back();
      made.name = static_cast<FieldNameIndex>(field.field);
      made.value = model_.Store(automation::Variant(std::move(field.value)));
      ++entry.fieldCount;
    }
    shape.fields.clear();
    shape.fields.shrink_to_fit();
    return node;
  }

  DiagramIndex NewDiagram() {
    if (model_.diagrams.size() >= kNoDiagram - 1) {
      throw Error("Project " + Quoted(path_) + ": " + WayIn() + ": too many diagrams");
    }
    model_.diagrams.emplace_back();
    return static_cast<DiagramIndex>(model_.diagrams.size() - 1);
  }

  // The nodes that walking the project makes: a diagram shared by several
  // nodes counts under each, so that pages that link twice to the next make
  // 2^n nodes of n pages. Counted on the project, whose size is bounded,
  // before anything walks it; counts stop just past maxNodes_.
  void CheckUnfoldedSize() const {
    const std::uint64_t past = maxNodes_ + 1;
    constexpr std::uint64_t kNotCounted = std::numeric_limits<std::uint64_t>::max();
    std::vector<std::uint64_t> unfolded(model_.diagrams.size(), kNotCounted);
    const auto componentsOf = [&](NodeIndex node) -> std::uint64_t {
      const auto& components = model_.nodes[node].components;
      return components ? unfolded[*components] : 0;
    };
    // Diagrams after the diagrams their nodes open, without recursion.
    std::vector<std::pair<DiagramIndex, std::size_t>> walk{{kTopLevelDiagram, 0}};
    while (!walk.empty()) {
      auto& [diagram, next] = walk.back();
      const std::vector<NodeIndex>& nodes = model_.diagrams[diagram].nodes;
      if (next < nodes.size()) {
        const auto& components = model_.nodes[nodes[next++]].components;
        if (components && unfolded[*components] == kNotCounted) walk.emplace_back(*components, 0);
        continue;
      }
      std::uint64_t count = 0;
      for (const NodeIndex node : nodes) count = std::min(past, count + 1 + componentsOf(node));
      unfolded[diagram] = count;
      walk.pop_back();
    }
    if (unfolded[kTopLevelDiagram] <= maxNodes_) return;
    // The pages of the heaviest walk, for the message.
    std::string place = "the top-level pages";
    std::string pages;
    int named = 0;
    for (DiagramIndex diagram = kTopLevelDiagram;;) {
      NodeIndex heaviest = kNoNode;
      for (const NodeIndex node : model_.diagrams[diagram].nodes) {
        if (heaviest == kNoNode || componentsOf(node) > componentsOf(heaviest)) heaviest = node;
      }
      if (heaviest == kNoNode || componentsOf(heaviest) == 0) break;
      const DrawingShape& shape = drawing_.shapes[shapeOf_[heaviest]];
      if (shape.link) {
        if (named == 0) place = shape.link->place;
        if (named < 5) {
          pages += (named == 0 ? " through page " : ", page ") +
                   Quoted(drawing_.pages[graph_.Find(shape.link->pageId)].name);
        } else if (named == 5) {
          pages += ", …";
        }
        ++named;
      }
      diagram = *model_.nodes[heaviest].components;
    }
    throw Error("Project " + Quoted(path_) + ": " + place +
                ": the links to pages unfold to more than " + std::to_string(maxNodes_) + " nodes" +
                pages);
  }

  // The place of the link that opened the innermost page of the walk.
  std::string WayIn() const {
    for (auto shape = via_.rbegin(); shape != via_.rend(); ++shape) {
      if (*shape != kNoShape) return drawing_.shapes[*shape].link->place;
    }
    return "the top-level pages";
  }

  Drawing& drawing_;
  const std::string& path_;
  std::uint64_t maxNodes_;
  PageGraph graph_;
  std::vector<std::uint32_t> component_;
  std::vector<std::uint32_t> openInComponent_;
  std::vector<bool> onPath_;
  std::vector<DiagramIndex> pageDiagram_;
  std::vector<NodeIndex> firstNode_;
  std::vector<ShapeIndex> shapeOf_;  // of every node
  std::vector<ShapeIndex> via_;
  std::vector<Task> tasks_;
  ProjectModel model_;
};

}  // namespace

std::string_view FieldNameOf(ReportField field) {
  return kFieldNames[static_cast<std::size_t>(field)];
}

bool SameLetters(std::string_view a, std::string_view b) {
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
  if (text.size() > kMaxTextBytes) {
    return TextTooLong() + " (" + std::to_string(text.size()) + " bytes)";
  }
  const std::size_t bad = FirstInvalidUtf8(text);
  if (bad == std::string_view::npos) return std::nullopt;
  char byte[8];
  std::snprintf(byte, sizeof byte, "\\x%02X", static_cast<unsigned char>(text[bad]));
  return "is not valid UTF-8 text (the byte " + std::string(byte) + " at byte " +
         std::to_string(bad + 1) + ")";
}

std::optional<ReportField> ReportFieldNamed(std::string_view name) {
  // Asked of every attribute of every shape, most of which (id, label, style,
  // link ...) are none of these: the length rules them out at once.
  const auto named = [&](std::string_view field, ReportField report) -> std::optional<ReportField> {
    if (SameLetters(name, field)) return report;
    return std::nullopt;
  };
  switch (name.size()) {
    case 12:
      return named("Manufacturer", ReportField::Manufacturer);
    case 6:
      return named("Vendor", ReportField::Vendor);
    case 5:
      return named("Model", ReportField::ModelFeature);
    case 13:
      return named("Model/Feature", ReportField::ModelFeature);
    case 8:
      return named("Quantity", ReportField::Quantity);
    default:
      return std::nullopt;
  }
}

std::vector<PageIndex> PagesNoLinkReaches(const Drawing& drawing) {
  const PageGraph graph(drawing, nullptr);
  std::vector<bool> linked(graph.size(), false);
  for (PageIndex page = 0; page < graph.size(); ++page) {
    for (const PageIndex target : graph.LinksOf(page)) {
      if (target != page) linked[target] = true;
    }
  }
  std::vector<bool> walked(graph.size(), false);
  const auto walkFrom = [&](PageIndex start) { MarkReached(graph, start, walked); };
  std::vector<PageIndex> top;
  for (PageIndex page = 0; page < graph.size(); ++page) {
    if (!linked[page]) top.push_back(page);
  }
  for (const PageIndex page : top) walkFrom(page);
  for (PageIndex page = 0; page < graph.size(); ++page) {
    if (walked[page]) continue;
    walkFrom(page);
    top.push_back(page);
  }
  std::ranges::sort(top);
  return top;
}

std::vector<PageIndex> NamedPages(const Drawing& drawing, const std::vector<std::string>& names,
                                  const std::string& path) {
  std::vector<PageIndex> pages;
  for (const std::string& name : names) {
    PageIndex found = kNoPage;
    for (PageIndex page = 0; page < drawing.pages.size() && found == kNoPage; ++page) {
      if (SameLetters(drawing.pages[page].name, name)) found = page;
    }
    if (found == kNoPage) {
      std::string all;
      for (const DrawingPage& page : drawing.pages) all += (all.empty() ? "" : ", ") + Quoted(page.name);
      throw Error("Project " + Quoted(path) + ": the drawing has no page " + Quoted(name) +
                  " (its pages: " + all + ")");
    }
    if (std::ranges::find(pages, found) == pages.end()) pages.push_back(found);
  }
  return pages;
}

std::vector<std::string> DrawingWarnings(const Drawing& drawing, const std::string& path) {
  std::vector<std::string> warnings;
  const bool anyEmpty = std::ranges::any_of(drawing.pages, [](const DrawingPage& page) {
    return page.nodeCount == 0 && (page.labelledShapes != 0 || page.pictures != 0);
  });
  if (!anyEmpty) return warnings;  // every page with shapes gives equipment
  // Only the pages that the run walks: the top-level ones and those their
  // links reach.
  const PageGraph graph(drawing, nullptr);
  std::vector<bool> walked(drawing.pages.size(), false);
  for (const PageIndex page : drawing.topLevelPages) MarkReached(graph, page, walked);
  std::uint64_t shapes = 0;
  for (PageIndex index = 0; index < drawing.pages.size(); ++index) {
    const DrawingPage& page = drawing.pages[index];
    if (!walked[index]) continue;
    shapes += page.labelledShapes + page.pictures;
    if (page.nodeCount != 0 || (page.labelledShapes == 0 && page.pictures == 0)) continue;
    std::string held;
    if (page.labelledShapes != 0) {
      held = std::to_string(page.labelledShapes) + " labelled shape" +
             (page.labelledShapes == 1 ? "" : "s");
    }
    if (page.pictures != 0) {
      held += (held.empty() ? "" : " and ") + std::to_string(page.pictures) + " picture" +
              (page.pictures == 1 ? "" : "s");
    }
    warnings.push_back("Project " + Quoted(path) + ": page " + Quoted(page.name) +
                       " gives no equipment: its " + held +
                       (page.labelledShapes + page.pictures == 1 ? " is" : " are") +
                       " none of the stencils, masters or pictures of equipment, and none has a "
                       "Manufacturer, Vendor, Model or Quantity field; give a device a Model "
                       "field (Edit Data) or draw it with a device stencil, and see "
                       "--explain for each shape");
  }
  bool anyNode = false;
  for (const PageIndex page : drawing.topLevelPages) anyNode |= !drawing.pages[page].shapes.empty();
  if (!anyNode && shapes != 0) {
    warnings.push_back("Project " + Quoted(path) +
                       ": the report lists no item, although the drawing has " +
                       std::to_string(shapes) + " labelled shapes and pictures");
  }
  return warnings;
}

std::string DrawingName(std::string_view name, bool fromText) {
  if (!fromText) return std::string(name);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t end = name.size();
  while (end > 0 && name[end - 1] == ' ') --end;
  std::size_t start = end;
  while (start > 0 && digit(name[start - 1])) --start;
  const std::size_t digits = end - start;
  if (digits == 0 || digits > 3) return std::string(name);
  std::size_t dash = start;
  while (dash > 0 && name[dash - 1] == ' ') --dash;
  if (dash < 2 || name[dash - 1] != '-') return std::string(name);
  const std::string_view before = name.substr(0, dash - 1);
  if (std::ranges::any_of(before, digit)) return std::string(name);
  return std::string(before);
}

namespace {

enum class View : std::uint8_t { None, Front, Rear };

// The view a name says it shows, and the name without the view's words.
View ViewOf(std::string_view name, std::string& base) {
  View view = View::None;
  base.clear();
  std::size_t at = 0;
  while (at < name.size()) {
    const std::size_t end = std::min(name.find(' ', at), name.size());
    std::string word(name.substr(at, end - at));
    at = end + 1;
    if (word.empty()) continue;
    std::string bare;
    for (const char c : word) {
      if (c != '(' && c != ')' && c != '-' && c != ',') bare += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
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

void FoldViewsIn(Drawing& drawing, std::vector<ShapeIndex>& list) {
  std::string base;
  std::unordered_map<std::string, std::pair<ShapeIndex, ShapeIndex>> views;  // base -> front, rear
  constexpr ShapeIndex kNone = std::numeric_limits<ShapeIndex>::max();
  for (const ShapeIndex shape : list) {
    const View view = ViewOf(drawing.shapes[shape].name, base);
    if (view == View::None) continue;
    auto& pair = views.try_emplace(base, kNone, kNone).first->second;
    (view == View::Front ? pair.first : pair.second) = shape;
  }
  std::vector<ShapeIndex> dropped;
  for (auto& [name, pair] : views) {
    if (pair.first == kNone || pair.second == kNone || name.empty()) continue;
    drawing.shapes[pair.first].name = name;
    dropped.push_back(pair.second);
  }
  if (dropped.empty()) return;
  std::erase_if(list, [&](ShapeIndex shape) { return std::ranges::find(dropped, shape) != dropped.end(); });
}

bool MayNameAView(std::string_view name) {
  for (const std::string_view word : {"ront", "ear", "ack"}) {
    if (name.find(word) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

void FoldFrontAndRearViews(Drawing& drawing) {
  bool any = false;
  for (const DrawingShape& shape : drawing.shapes) any = any || MayNameAView(shape.name);
  if (!any) return;
  for (DrawingPage& page : drawing.pages) FoldViewsIn(drawing, page.shapes);
  for (ShapeIndex shape = 0; shape < drawing.shapes.size(); ++shape) {
    if (drawing.shapes[shape].children.size() > 1) FoldViewsIn(drawing, drawing.shapes[shape].children);
  }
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
  return digit;
}

ProjectModel BuildProject(Drawing drawing, const std::string& path,
                          std::uint64_t maxUnfoldedNodes) {
  return ProjectBuilder(drawing, path, maxUnfoldedNodes).Build();
}

}  // namespace crg::import
