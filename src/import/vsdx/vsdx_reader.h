// Visio drawings (.vsdx, and the macro-enabled .vsdm) as drawings: an Open
// Packaging zip whose relationships lead from the package to the document, its
// pages and its masters. docs/drawings.md says, for users, how a Visio drawing
// becomes a project.
#pragma once

#include <string>
#include <string_view>

#include "import/drawing/drawing.h"

namespace crg::import {

// True for the first bytes of an OLE compound file, the container of the old
// binary Visio format (.vsd) and of other old Office formats.
bool StartsLikeCompoundFile(std::string_view head);

// Reads the Visio drawing at `path` (a zip; see StartsLikeZip). Pages are read
// in the order of the document's page list; background pages are pages too,
// but never part of the top-level diagram.
//
// A shape is a node when it was dropped from a master (it has a Master of its
// own) or carries a report field: Manufacturer, Vendor, Model, ProductNumber,
// PartNumber or Quantity in its shape data, with a value. Connectors (1-D
// shapes, with a BeginX cell of their own or from their master) are never
// nodes. Any other shape (a plain group, a text) is transparent: the nodes
// among its sub-shapes take its place. A node's sub-shapes that are nodes are
// its components; a hyperlink to a page of the same drawing adds that page.
//
// A shape inherits every cell and shape data row from its master's shape (a
// sub-shape of a master's instance from the master's sub-shape that its
// MasterShape names) and overrides what it writes; a cell written V="0"
// F="No Formula", or with an empty V, is unset and reads as an empty text. A
// shape written Del="1" (a master's sub-shape that the instance deletes) is
// left out with everything it holds.
//
// Throws crg::Error naming the file and the part:
//   Cannot open project "<path>": <reason of the system>
//   Project "<path>" is not a zip archive (<reason>)
//   Project "<path>": part "<part>": <what is wrong>
Drawing ReadVsdxDrawing(const std::string& path);

// True for a path that ends in .vsdx or .vsdm (in any case).
bool NamedLikeVsdx(std::string_view path);

// The message for a file in the old binary format, which cannot be read.
std::string OldBinaryFormatMessage(const std::string& path);

}  // namespace crg::import
