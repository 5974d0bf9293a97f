#include "import/drawing/drawing_part.h"

#include <iterator>
#include <limits>
#include <utility>

#include "base/errors.h"

namespace crg::import {

void AppendPart(Drawing& drawing, DrawingPart&& part, const std::string& path) {
  const std::size_t before = drawing.shapes.size();
  // kNoShape and the value under it stay free, as a reader that fills the
  // drawing itself keeps them.
  if (part.shapes.size() > std::numeric_limits<ShapeIndex>::max() - 1 - before) {
    throw Error("Project " + Quoted(path) + ": page " + Quoted(part.page.name) +
                ": the drawing has too many shapes for one project");
  }
  const auto offset = static_cast<ShapeIndex>(before);
  const auto page = static_cast<PageIndex>(drawing.pages.size());
  for (ShapeIndex& shape : part.page.shapes) shape += offset;
  for (DrawingShape& shape : part.shapes) {
    for (ShapeIndex& child : shape.children) child += offset;
    if (shape.link) shape.linkPage = page;
  }
  for (ShapeNote& note : part.notes) {
    note.page = page;
    if (note.shape != kNoShape) note.shape += offset;
  }
  drawing.pages.push_back(std::move(part.page));
  if (drawing.shapes.empty()) {
    drawing.shapes = std::move(part.shapes);
  } else {
    drawing.shapes.insert(drawing.shapes.end(), std::make_move_iterator(part.shapes.begin()),
                          std::make_move_iterator(part.shapes.end()));
  }
  if (drawing.notes.empty()) {
    drawing.notes = std::move(part.notes);
  } else {
    drawing.notes.insert(drawing.notes.end(), std::make_move_iterator(part.notes.begin()),
                         std::make_move_iterator(part.notes.end()));
  }
}

}  // namespace crg::import
