// The pages of a drawing and the links between them, shared by the choice of
// the top-level pages, the warnings and the unfolding of links into the
// project.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "import/drawing/drawing.h"

namespace crg::import::links {

inline constexpr PageIndex kNoPage = std::numeric_limits<PageIndex>::max();

// The pages of a drawing and the links between them: page P links to page Q
// when a node on P, at any depth, links to Q.
class PageGraph {
 public:
  // Throws for a link to a page that does not exist when `path` is given.
  PageGraph(const Drawing& drawing, const std::string* path);

  PageIndex Find(const std::string& id) const;

  const std::vector<PageIndex>& LinksOf(PageIndex page) const { return links_[page]; }
  std::size_t size() const { return links_.size(); }

  // The strongly connected components of the graph (Tarjan's algorithm,
  // without recursion): pages that reach each other share a number.
  std::vector<std::uint32_t> Components() const;

 private:
  std::unordered_map<std::string_view, PageIndex> byId_;
  std::vector<std::vector<PageIndex>> links_;
};

// Marks `start` and every page that links lead to from it, without recursion.
void MarkReached(const PageGraph& graph, PageIndex start, std::vector<bool>& reached);

}  // namespace crg::import::links
