// Visio drawings (.vsdx, and the macro-enabled .vsdm) as drawings: an Open
// Packaging zip whose relationships lead from the package to the document, its
// pages and its masters. docs/drawings.md says, for users, how a Visio drawing
// becomes a project.
#pragma once

#include <string>
#include <string_view>

#include "import/drawing/drawing.h"

namespace crg::import {

class ProjectFile;

// True for the first bytes of an OLE compound file, the container of the old
// binary Visio format (.vsd) and of other old Office formats.
bool StartsLikeCompoundFile(std::string_view head);

// Reads the Visio drawing at `path` (a zip; see StartsLikeZip). Pages are read
// in the order of the document's page list; background pages are pages too,
// but never part of the top-level diagram.
//
// A shape is a node when it carries a report value (Manufacturer, Vendor,
// Model, ProductNumber, PartNumber or Quantity in its shape data, its own or
// inherited), or when it was dropped from a master of a device: one whose
// shape has an equipment row (Manufacturer, ProductNumber, PartNumber or
// Model, even empty, as network and rack stencils ship them) and whose class
// and type are none of a connection, a location, a person or software
// (ShapeClass "Connectivity", "Location"; a type or master named "User",
// "Cloud", "Data Pipe", "Virtual PC"). A callout, a cloud or a block of
// another stencil is transparent. A 1-D shape (a BeginX cell) is a line,
// never a node, unless its master is a device and its object type is not a
// routable connector (a rack unit, whose ends glue to the rails); a unit
// glued to a node of its page is that node's component. Any other shape (a
// plain group, a text) is transparent: the nodes among its sub-shapes take
// its place. A node's sub-shapes that are nodes are its components; a
// hyperlink to a page of the same drawing adds that page.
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
Drawing ReadVsdxDrawing(ProjectFile& file, const ReadOptions& options = {});
Drawing ReadVsdxDrawing(const std::string& path, const ReadOptions& options = {});

// True for a path that ends in .vsdx or .vsdm (in any case).
bool NamedLikeVsdx(std::string_view path);

// The message for a file in the old binary format, which cannot be read.
std::string OldBinaryFormatMessage(const std::string& path);

}  // namespace crg::import
