// The project that a drawing makes: its nodes, their fields and the diagrams
// of their components, links to pages unfolded.
#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "base/errors.h"
#include "import/drawing/drawing.h"
#include "import/drawing/page_graph.h"

namespace crg::import {
namespace {

using links::kNoPage;
using links::PageGraph;

constexpr NodeIndex kNoNode = std::numeric_limits<NodeIndex>::max();

// The fields a drawing gives its nodes, in the order of the model's field names.
constexpr std::array kReportFields{ReportField::Manufacturer, ReportField::Vendor,
                                   ReportField::ModelFeature, ReportField::Quantity};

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
    for (const ReportField field : kReportFields)
      model_.fieldNames.emplace_back(FieldNameOf(field));
    model_.diagrams.emplace_back();  // kTopLevelDiagram
    // Most shapes make one node, which holds at most one field of each kind.
    model_.nodes.reserve(drawing.shapes.size());
    model_.fields.reserve(drawing.shapes.size() * kReportFields.size());
    shapeOf_.reserve(drawing.shapes.size());
  }

  ProjectModel Build() {
    std::size_t topLevelNodes = 0;
    for (const PageIndex page : drawing_.topLevelPages)
      topLevelNodes += drawing_.pages[page].shapes.size();
    model_.diagrams[kTopLevelDiagram].nodes.reserve(topLevelNodes);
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
    model_.diagrams[diagram].nodes.reserve(shapes.size());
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
    // The children, then (where the walk goes there) the nodes of the page.
    model_.diagrams[components].nodes.reserve(
        shape.children.size() + (target != kNoPage ? drawing_.pages[target].shapes.size() : 0));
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
    if (first != kNoNode) {  // the shape's texts are stored with its first node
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
    std::uint8_t given = 0;
    for (ShapeField& field : shape.fields) {
      const auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(field.field));
      if ((given & bit) != 0) continue;
      given |= bit;
      Field& made = model_.fields.emplace_back();
      made.name = static_cast<FieldNameIndex>(field.field);
      // A field's text is most often the one the last shape gave it.
      TextIndex& last = lastText_[static_cast<std::size_t>(field.field)];
      last = model_.texts.Add(field.value, last);
      made.value = {automation::Variant::Kind::Text, last};
      ++entry.fieldCount;
    }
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
        if (named == 0) place = PlaceOfLink(drawing_, shape);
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
      if (*shape != kNoShape) return PlaceOfLink(drawing_, drawing_.shapes[*shape]);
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
  std::array<TextIndex, kReportFields.size()> lastText_{};  // as the last shape gave them
  std::vector<ShapeIndex> shapeOf_;                         // of every node
  std::vector<ShapeIndex> via_;
  std::vector<Task> tasks_;
  ProjectModel model_;
};

}  // namespace

ProjectModel BuildProject(Drawing drawing, const std::string& path,
                          std::uint64_t maxUnfoldedNodes) {
  return ProjectBuilder(drawing, path, maxUnfoldedNodes).Build();
}

}  // namespace crg::import
