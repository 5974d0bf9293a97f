#include "import/drawing/drawing_part.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <new>
#include <utility>

#include "base/errors.h"
#include "base/memory_limits.h"

namespace crg::import {

namespace {

// Room for `needed` shapes at least: twice the room held, as a vector grows,
// or, once a 64th of the drawing is read (the first pages can be unlike the
// rest: an overview), for what `read` says the whole drawing will hold, but
// never more than kGuessedRoomBeyond shapes, or as many again as the vector's
// room, past the vector's room (see AppendPart). Room reserved counts against
// a limit on the memory even untouched, and a guess can be too large: where
// memory is limited, or that much is not to be had, the smaller room.
void MakeRoom(std::vector<DrawingShape>& shapes, std::size_t needed, ReadSoFar read) {
  if (needed <= shapes.capacity()) return;
  const std::size_t grown = std::max(needed, shapes.capacity() * 2);
  if (read.done != 0 && read.done <= read.all && read.all / 64 <= read.done &&
      !MemoryIsLimited()) {
    const double whole = static_cast<double>(needed) * static_cast<double>(read.all) /
                         static_cast<double>(read.done);
    const double bound = static_cast<double>(grown) +
                         static_cast<double>(std::max(grown, kGuessedRoomBeyond));
    const double room = std::min(whole + whole / 8, bound);
    if (room > static_cast<double>(grown) && room < static_cast<double>(shapes.max_size())) {
      try {
        shapes.reserve(static_cast<std::size_t>(room));
        return;
      } catch (const std::bad_alloc&) {
      }
    }
  }
  shapes.reserve(grown);
}

bool MadeOnThisThread([[maybe_unused]] const DrawingPart& part) {
#if defined(CRG_WORK_IN_THREADS)
  return part.madeOn == std::this_thread::get_id();
#else
  return true;
#endif
}

}  // namespace

void AppendPart(Drawing& drawing, DrawingPart&& part, const std::string& path, ReadSoFar read) {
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
  if (drawing.shapes.empty() && (MadeOnThisThread(part) || MemoryIsLimited())) {
    drawing.shapes = std::move(part.shapes);
  } else {
    // Moved into the drawing's own room: a part made on a worker thread lies
    // in that thread's memory, which this thread never reuses once freed.
    MakeRoom(drawing.shapes, before + part.shapes.size(), read);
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
