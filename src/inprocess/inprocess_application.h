// The in-process application: an automation server inside the program that
// opens projects (see import/project_loader.h) and answers the calls of the
// harvest as the real application would. Its objects:
//
//   Gralto.Application  method OpenNetwork(path text); property ShowWinMode
//                       (get/put, 16-bit integer); property ActiveNetwork (get);
//                       property ActiveDiagram (get); method Quit
//   Gralto.Network      property ShowInspector (get/put, 16-bit integer)
//   Gralto.Diagram      property Nodes (get); method Close
//   Gralto.Nodes        property Count (get, 32-bit integer); default member
//                       (get) with an index counted from 0, by reference or by
//                       value (16- or 32-bit)
//   Gralto.Node         property Name (get, text); method GetValue(field text);
//                       property NumComponents (get); method open
//
// Member names are matched exactly (case-sensitive). A member called the wrong
// way (a method read as a property, a read-only property set ...), with the
// wrong number or kinds of arguments, or one the object does not have, fails
// with a crg::Error that names the object kind and the member. Every
// failure throws crg::Error; a project that cannot be loaded fails
// OpenNetwork with the loader's message.
//
// The active diagram: OpenNetwork makes the top-level diagram active; a node's
// open makes its component diagram active; Close on the active diagram makes
// the diagram active before it active again. Close on the top-level diagram,
// on a diagram that is not the active one, or on a diagram of a network that
// is no longer open fails and changes nothing. A second OpenNetwork replaces
// the open network; objects given out for the earlier one can still be read,
// but their open and Close fail. A file that fails to load leaves the open
// network as it was.
//
// A collection keeps working while other diagrams open and close: it always
// lists the nodes of its own diagram. ShowWinMode starts at 1 and
// ShowInspector at 1; both keep the value given and change nothing else.
//
// After Quit, every call on the application or on any object it gave out fails
// ("the application has quit").
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/automation.h"
#include "harvest/diagram_app.h"

namespace crg::inprocess {

// What a front end asks of the drawings' readers: the pages by name that
// make the top-level diagram (empty: the pages that no link reaches), and
// where the warnings about a drawing go (pages that give no equipment, a
// report that will list no item).
struct ReaderSettings {
  std::vector<std::string> topLevelPages;
  std::function<void(const std::string& warning)> warn;
};

// A new in-process application with no network open, independent of any other.
automation::ObjectRef MakeApplication();
automation::ObjectRef MakeApplicationWith(const ReaderSettings& settings);

// Registers the in-process application as the in-process class
// "Gralto.Application", which front ends do once at start-up. Each creation
// asks `projectPath` for the project about to be opened (at creation, since a
// window chooses its project after start) and makes a new in-process
// application for a drawing (see IsDrawing in import/project_loader.h); for
// any other project it returns `others()`. An empty `others` stands for the
// build's choice: the platform's own application on a build that reaches it
// through COM (which opens .grl projects), the in-process application on any
// other build. An empty `projectPath` is never asked: every project goes to
// `others`, or with both empty to the in-process application.
// The applications it makes read drawings with `settings`.
void RegisterApplication(std::function<std::string()> projectPath = {},
                         automation::ClassFactory others = {}, ReaderSettings settings = {});

// Whether the project at `path` is a drawing, whose reader names its nodes by
// the rule of drawings (copy numbers cut, model numbers kept): the run then
// takes the names as they are read.
bool NamesAsRead(const std::string& path);

// The explanation of a drawing: one line for each of its shapes, page after
// page, that says whether it is counted and by which rule,
//   page="Rack" id="u" counted=yes kind=equipment label="Core" family="mxgraph.rack" rule="..."
// then one line "warning: ..." for each warning. Throws crg::Error as the
// readers do, and for a file that is no drawing.
std::vector<std::string> ExplainDrawing(const std::string& path,
                                        const std::vector<std::string>& topLevelPages);

}  // namespace crg::inprocess
