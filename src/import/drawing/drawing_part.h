// One page of a drawing made on its own, apart from the drawing (on any
// thread), then appended to the drawing page after page on the thread that
// reads it. A reader that makes each page into a part and appends the parts
// in page order makes the very Drawing it made filling the drawing itself.
//
// What AppendPart promises:
//   - the part's page becomes the drawing's next page (drawing.pages.back()),
//     with its id, name and counts as the part has them;
//   - the part's shapes follow the drawing's, in the part's order, and every
//     shape index in the part (the page's shapes, each shape's children, each
//     note's shape) is moved by the number of shapes the drawing held before,
//     kNoShape staying kNoShape;
//   - each note's page, and the page of each shape that links to a page
//     (DrawingShape::linkPage), becomes the new page's index, whatever the
//     part said; a shape without a link keeps linkPage as it is;
//   - the part's notes follow the drawing's, in the part's order;
//   - nothing else of the drawing changes (its top-level pages, the repeated
//     devices: the rules across pages come after every page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/work_in_order.h"
#include "import/drawing/drawing.h"

#if defined(CRG_WORK_IN_THREADS)
#include <thread>
#endif

namespace crg::import {

struct DrawingPart {
  DrawingPage page;
  // Indexed from 0 within the part, as the page's shapes and the shapes'
  // children name them.
  std::vector<DrawingShape> shapes;
  std::vector<ShapeNote> notes;
#if defined(CRG_WORK_IN_THREADS)
  // The thread that made the part: its shapes lie in that thread's memory.
  std::thread::id madeOn = std::this_thread::get_id();
#endif
};

// How far a reader has come with the part appended: `done` of `all` (pages,
// bytes of the file), both counted alike; nothing known where `all` is 0.
struct ReadSoFar {
  std::uint64_t done = 0;
  std::uint64_t all = 0;
};

// The most shapes (64 MiB of them) that a guess from how far the reader has
// come sets aside beyond the room a vector would grow to, where that room is
// smaller (see AppendPart).
inline constexpr std::size_t kGuessedRoomBeyond = (std::size_t{64} << 20) / sizeof(DrawingShape);

// Appends `part` to `drawing` as its next page. Where the drawing's shapes
// need more room, `read` lets them take room at once for as many shapes as
// the rest of the drawing is likely to hold (the shapes so far for what is
// read so far, and an eighth more): growing a few times over instead would
// touch fresh memory and move every shape each time. The room guessed is
// never more than kGuessedRoomBeyond shapes, or as many again as a vector
// would grow to, beyond what a vector would grow to: a dense early page
// would make the guess many times what the drawing holds, room that counts
// where reserved memory is committed or never given back. No guess is taken
// where memory is limited, where room set aside counts even untouched and a
// guess could pass the limit. Room is only set aside; what the drawing holds
// is the same.
//
// The first page's shapes become the drawing's own where the part was made
// on this thread or memory is limited (a copy would hold them twice at
// once); those of a part made on another thread are moved into room of this
// thread's, which the run reuses once the drawing is freed.
//
// Throws crg::Error naming `path` where the drawing would pass the most
// shapes a project can index (no drawing that fits in memory comes near it):
//   Project "<path>": page "<name>": the drawing has too many shapes for one project
void AppendPart(Drawing& drawing, DrawingPart&& part, const std::string& path,
                ReadSoFar read = {});

}  // namespace crg::import
