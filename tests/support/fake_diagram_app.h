// A scripted diagramming application: diagrams built in code, every call
// recorded in a log, so that tests can check the conversation of a harvest.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harvest/automation.h"

namespace crg::testing {

struct FakeNodeData {
  automation::Variant name = automation::Variant(std::string());
  std::vector<std::pair<std::string, automation::Variant>> values;
  int components = -1;  // index of the component diagram, -1 for none
  // What NumComponents returns; when unset, the number of component nodes, or
  // an empty value for a node without components.
  std::optional<automation::Variant> numComponents;
};

// Diagrams kept flat, diagram 0 the top-level one, so that projects nested
// tens of thousands deep are built and destroyed without recursion.
struct FakeProject {
  std::vector<std::vector<FakeNodeData>> diagrams{1};

  // Appends a node with the given "Quantity" text to `diagram` and returns it.
  FakeNodeData& AddNode(int diagram, std::string name, std::string quantity = "1");
  // Gives the last node of `diagram` a new, empty component diagram; returns its index.
  int AddComponents(int diagram);
};

// The application object: create it with MakeFakeApp and register it under the
// diagramming application's ProgID with ScopedClass.
struct FakeAppState {
  FakeProject project;
  std::vector<std::string> log;
  std::vector<int> activeDiagrams;  // the active-diagram stack
  bool recordCalls = true;
  bool quit = false;
  std::string openedPath;
  void Record(std::string call) {
    if (recordCalls) log.push_back(std::move(call));
  }
};

automation::ObjectRef MakeFakeApp(std::shared_ptr<FakeAppState> state);

// Registers a class for the length of a scope.
class ScopedClass {
 public:
  ScopedClass(std::string progId, automation::ClassFactory factory);
  ~ScopedClass();
  ScopedClass(const ScopedClass&) = delete;
  ScopedClass& operator=(const ScopedClass&) = delete;

 private:
  std::string progId_;
};

}  // namespace crg::testing
