/*
 * Turns the links that shapes carry into a directed graph of pages and answers questions about it:
 * which pages lie on a common cycle, which can be reached from a start, and which should stand at
 * the top. The graph is built once from a finished drawing and holds page indices, so it fits only
 * as long as the drawing's pages keep their order. The walks keep their own stacks instead of
 * recursing, so deep nesting or long chains of links cost heap memory, not call depth.
 */
#include "import/drawing/page_graph.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/errors.h"

namespace crg::import::links {

// A link to an unknown page id throws crg::Error where `path` is given and is dropped where it is
// null.
PageGraph::PageGraph(const Drawing& drawing, const std::string* path) {
  for (PageIndex page = 0; page < drawing.pages.size(); ++page) {
    byId_.emplace(drawing.pages[page].id, page);  // the first of equal ids counts
  }
  links_.resize(drawing.pages.size());
  // A shape that links stands on its linkPage: only the pages that hold one
  // are walked, and the shapes are read in the order they are stored rather
  // than through every list of children.
  std::vector<bool> holdsLinks(drawing.pages.size(), false);
  for (const DrawingShape& shape : drawing.shapes) {
    if (!shape.link) continue;
    if (shape.linkPage >= holdsLinks.size()) {
      throw std::logic_error("a shape that links stands on no page of the drawing");
    }
    holdsLinks[shape.linkPage] = true;
  }
  std::vector<ShapeIndex> pending;
  for (PageIndex page = 0; page < drawing.pages.size(); ++page) {
    if (!holdsLinks[page]) continue;
    const std::vector<ShapeIndex>& top = drawing.pages[page].shapes;
    // Pushed in reverse so that shapes come off the stack in drawing order, parents before
    // children: top shapes 4 and 7, with 5 and 6 inside 4, are read 4, 5, 6, 7. The links keep
    // that order, and an error names the first broken link of the page.
    pending.assign(top.rbegin(), top.rend());
    while (!pending.empty()) {
      const DrawingShape& shape = drawing.shapes[pending.back()];
      pending.pop_back();
      if (shape.link) {
        const PageIndex target = Find(shape.link->pageId);
        if (target != kNoPage) {
          // Repeated links and links of a page to itself are kept as they are.
          links_[page].push_back(target);
        } else if (path != nullptr) {
          throw Error("Project " + Quoted(*path) + ": " + PlaceOfLink(drawing, shape) +
                      ": links to page " + Quoted(shape.link->pageId) +
                      ", which the drawing does not have");
        }
      }
      pending.insert(pending.end(), shape.children.rbegin(), shape.children.rend());
    }
  }
}

PageIndex PageGraph::Find(const std::string& id) const {
  const auto found = byId_.find(id);
  return found == byId_.end() ? kNoPage : found->second;
}

// Tarjan's algorithm: two pages get the same number exactly when each can be reached from the
// other. A component is numbered after those it links to, so with links 0 to 1, 1 to 2 and 2 to 1
// the result is 1, 0, 0.
std::vector<std::uint32_t> PageGraph::Components() const {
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
      // These references die when emplace_back below grows `walk`; `next` is therefore advanced
      // before it, and neither is used after it.
      auto& [page, next] = walk.back();
      if (next < links_[page].size()) {
        const PageIndex target = links_[page][next++];
        if (order[target] == kNoPage) {
          order[target] = low[target] = visited++;
          stack.push_back(target);
          onStack[target] = true;
          walk.emplace_back(target, 0);
        } else if (onStack[target]) {
          // A visited target no longer on the stack belongs to a finished component and must not
          // lower this page's value.
          low[page] = std::min(low[page], order[target]);
        }
        continue;
      }
      const PageIndex done = page;
      walk.pop_back();
      if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[done]);
      // Nothing below `done` on the stack can be reached from it, so the pages down to it form one
      // whole component.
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

// `reached` needs an entry for each page and may carry over from earlier calls: a marked page
// counts as already followed. Marking on push keeps cycles from looping.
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

}  // namespace crg::import::links

namespace crg::import {

using links::kNoPage;
using links::MarkReached;
using links::PageGraph;

std::vector<PageIndex> PagesNoLinkReaches(const Drawing& drawing) {
  const PageGraph graph(drawing, nullptr);
  std::vector<bool> linked(graph.size(), false);
  for (PageIndex page = 0; page < graph.size(); ++page) {
    for (const PageIndex target : graph.LinksOf(page)) {
      // A page that links only to itself still counts as unlinked.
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
  // What is left lies on cycles or behind them, with no unlinked page leading there. The lowest
  // index stands for its group: if 2 and 3 link to each other, 2 is added and its walk covers 3.
  for (PageIndex page = 0; page < graph.size(); ++page) {
    if (walked[page]) continue;
    walkFrom(page);
    top.push_back(page);
  }
  // Pages added for cycles come after the unlinked ones, so page order has to be restored.
  std::ranges::sort(top);
  return top;
}

// The result follows the order of `names`, not of the pages; a page named twice is kept once, and
// the first page that matches a name wins.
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
      for (const DrawingPage& page : drawing.pages)
        all += (all.empty() ? "" : ", ") + Quoted(page.name);
      throw Error("Project " + Quoted(path) + ": the drawing has no page " + Quoted(name) +
                  " (its pages: " + all + ")");
    }
    if (std::ranges::find(pages, found) == pages.end()) pages.push_back(found);
  }
  return pages;
}

}  // namespace crg::import
