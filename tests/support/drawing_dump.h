// A drawing written out as text, every member of every page, shape and note,
// so that two reads of one file can be compared whole and a difference shows.
#pragma once

#include <string>

#include "import/drawing/drawing.h"

namespace crg::testing {

// Appends the drawing's pages, shapes, top-level pages, notes and repeated devices to one string,
// in that order, mostly a line to an entry. Entries come out in the order the drawing holds them,
// so two reads that found the same things in another order give different texts. Cross-references,
// such as a page's shapes or a shape's children, are printed as bare numbers, not followed, so the
// dump does not recurse.
inline std::string DrawingDump(const import::Drawing& drawing) {
  std::string out;
  const auto list = [&](const auto& items) {
    out += '[';
    // A space follows each item, the last too: 3 and 7 give "[3 7 ]", an empty list "[]".
    for (const auto item : items) out += std::to_string(item) + ' ';
    out += "]";
  };
  for (const import::DrawingPage& page : drawing.pages) {
    out += "page " + page.id + " | " + page.name + " nodes " + std::to_string(page.nodeCount) +
           " labelled " + std::to_string(page.labelledShapes) + " pictures " +
           std::to_string(page.pictures) + " shapes ";
    list(page.shapes);
    out += '\n';
  }
  for (const import::DrawingShape& shape : drawing.shapes) {
    out += "shape ";
    out += shape.name;
    out += shape.nameFromText ? " (text) fields" : " fields";
    for (const import::ShapeField& field : shape.fields) {
      out += ' ';
      out += import::FieldNameOf(field.field);
      out += '=';
      out += field.value;
    }
    out += " children ";
    list(shape.children);
    // The link's page number and its "(cell)" mark are printed only with a link.
    if (shape.link) {
      out += " link " + shape.link->pageId + " from " + shape.link->shape +
             (shape.linkFromCell ? " (cell)" : "") + " on " + std::to_string(shape.linkPage);
    }
    out += '\n';
  }
  out += "top ";
  list(drawing.topLevelPages);
  out += '\n';
  for (const import::ShapeNote& note : drawing.notes) {
    out += "note " + std::to_string(note.page) + " " + note.id + " | " + note.label + " | " +
           note.family + " | " + note.kind + (note.counted ? " counted " : " left ") + note.rule +
           " -> " + std::to_string(note.shape) + '\n';
  }
  for (const import::RepeatedDevice& repeated : drawing.repeated) {
    out += "repeated " + repeated.name + " " + std::to_string(repeated.first) + " " +
           std::to_string(repeated.again) + '\n';
  }
  return out;
}

}  // namespace crg::testing
