// The fast consolidation passes against the literal reference, on thousands of
// seeded random tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "reference_consolidation.h"
#include "report/configuration_merging.h"
#include "report/level_indentation.h"
#include "report/name_normalization.h"
#include "report/report_file.h"

namespace crg {
namespace {

struct Shape {
  std::string name;
  std::string manufacturer;
  std::string vendor;
  std::string modelFeature;
  std::vector<Shape> children;
};

class TableGenerator {
 public:
  explicit TableGenerator(unsigned seed) : random_(seed) {}

  ComponentTable Generate() {
    std::vector<Shape> roots;
    const int rootCount = Pick(1, 6);
    for (int i = 0; i < rootCount; ++i) roots.push_back(NewShape(Pick(1, 4)));
    AddCopies(roots);
    ComponentTable table;
    Flatten(roots, table);
    if (Chance(30)) {
      // Large quantities, so that small tables reach the 16-bit limit too.
      const int most = Pick(2, 16000);
      for (RecordIndex r = 1; r <= table.RecordCount(); ++r) {
        table[r].TotalQuantity = static_cast<std::int16_t>(Pick(1, most));
      }
    }
    return table;
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(int percent) { return Pick(1, 100) <= percent; }

  // Numbered copies, letter case and near-numbered names of a few devices.
  std::string Name() {
    static const std::vector<std::string> devices = {"Rack", "Shelf", "Card", "Port", "Fan"};
    const std::string& device = devices[Pick(0, static_cast<int>(devices.size()) - 1)];
    switch (Pick(0, 9)) {
      case 0:
        return device + "-" + std::to_string(Pick(1, 12));
      case 1:
        return device + " - " + std::to_string(Pick(1, 3));
      case 2:
        return device + "-" + std::to_string(Pick(1, 3)) + "x";
      case 3:
        return device + " " + std::to_string(Pick(1, 2));
      case 4: {
        std::string lower = device;
        lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
        return lower;
      }
      case 5:
        return device + "(" + std::to_string(Pick(1, 2)) + ")";
      default:
        return device;
    }
  }

  // A few makers and models, so that devices of one name differ in them now
  // and then.
  std::string Text(const char* stem) {
    return Chance(80) ? stem : stem + std::to_string(Pick(1, 2));
  }

  Shape NewShape(int depth) {
    Shape shape{Name(), Text("M"), Text("V"), Text("MF"), {}};
    if (depth > 1) {
      const int childCount = Pick(0, 3);
      for (int i = 0; i < childCount; ++i) shape.children.push_back(NewShape(depth - 1));
      AddCopies(shape.children);
    }
    return shape;
  }

  // Appends copies of some of the shapes: identical, in another order, with
  // other numbers, or slightly changed.
  void AddCopies(std::vector<Shape>& shapes) {
    if (shapes.empty()) return;
    const int copies = Pick(0, 4);
    for (int i = 0; i < copies; ++i) {
      Shape copy = shapes[Pick(0, static_cast<int>(shapes.size()) - 1)];
      if (Chance(40)) Perturb(copy);
      shapes.insert(shapes.begin() + Pick(0, static_cast<int>(shapes.size())), copy);
    }
  }

  void Perturb(Shape& shape) {
    switch (Pick(0, 5)) {
      case 0:
        std::shuffle(shape.children.begin(), shape.children.end(), random_);
        break;
      case 4:  // the same name, another make or model
        (Chance(50)   ? shape.manufacturer
         : Chance(50) ? shape.vendor
                      : shape.modelFeature)
            .append("x");
        break;
      case 1:  // another number: still the same device after normalization
        shape.name.append("-").append(std::to_string(Pick(1, 9)));
        break;
      case 2:
        shape.name = Name();
        break;
      case 3:
        if (!shape.children.empty()) shape.children.pop_back();
        break;
      default:
        shape.children.push_back(NewShape(1));
        break;
    }
    for (Shape& child : shape.children) {
      if (Chance(20)) Perturb(child);
    }
  }

  // Appends the shapes, parents before children: in harvest order (depth
  // first) or in a random order that lists children apart from index order.
  void Flatten(const std::vector<Shape>& roots, ComponentTable& table) {
    struct Pending {
      const Shape* shape;
      RecordIndex parent;
      std::size_t slot;  // position among the parent's children
    };
    const bool depthFirst = Chance(60);
    // Records of equal texts share them now and then, as the copies of a
    // node and its like neighbours do after the harvest.
    const bool sharing = Chance(50);
    std::map<std::array<std::string, 4>, TextsIndex> shared;
    std::vector<Pending> pending;
    for (std::size_t i = roots.size(); i-- > 0;) pending.push_back({&roots[i], kNoRecord, i});
    std::vector<std::vector<std::pair<std::size_t, RecordIndex>>> slots(1);
    while (!pending.empty()) {
      const std::size_t pick =
          depthFirst ? pending.size() - 1 : static_cast<std::size_t>(Pick(0, pending.size() - 1));
      const Pending next = pending[pick];
      pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(pick));
      const RecordIndex index = table.AppendRecord();
      const Shape& shape = *next.shape;
      const std::array<std::string, 4> texts{shape.name, shape.manufacturer, shape.vendor,
                                             shape.modelFeature};
      if (const auto known = shared.find(texts); sharing && known != shared.end()) {
        table[index].Texts = known->second;
      } else {
        table.SetTexts(index, {texts[0], texts[1], texts[2], texts[3]});
        shared.emplace(texts, table[index].Texts);
      }
      ComponentRecord& record = table[index];
      record.Parent = next.parent;
      slots.emplace_back();
      if (next.parent != kNoRecord) slots[next.parent].emplace_back(next.slot, index);
      const std::vector<Shape>& children = next.shape->children;
      for (std::size_t i = children.size(); i-- > 0;) pending.push_back({&children[i], index, i});
    }
    for (RecordIndex r = 1; r <= table.RecordCount(); ++r) {
      std::sort(slots[r].begin(), slots[r].end());
      for (const auto& [slot, child] : slots[r]) table.AddChild(r, child);
    }
  }

  std::mt19937 random_;
};

// Every field that reaches the report, or the error that ends the run.
std::string Consolidated(ComponentTable table, void (*consolidate)(ComponentTable&)) {
  try {
    consolidate(table);
  } catch (const OverflowError& error) {
    return error.what();
  }
  std::string outcome;
  for (RecordIndex r = 1; r <= table.RecordCount(); ++r) {
    const ComponentRecord& record = table[r];
    // The name as the report writes it: the product keeps the indentation as
    // a level, the reference in the name.
    const std::string written =
        std::string(3 * static_cast<std::size_t>(record.Level), ' ') + table.Texts(r).Name.str();
    outcome += std::to_string(r) + (record.Merged ? " merged" : " stays") + " '" + written + "' " +
               std::to_string(record.ConfigurationQuantity);
    // An absorbed record's total is left as it came: nothing reads it again.
    if (!record.Merged) outcome.append(" ").append(std::to_string(record.TotalQuantity));
    outcome += "\n";
  }
  return outcome + FormatReport(table, ",");
}

void FastConsolidate(ComponentTable& table) {
  NormalizeNames(table);
  MergeIdenticalConfigurations(table);
  IndentByLevel(table);
}

// Whether two siblings that stay after consolidation bear one name but another
// make or model.
bool KeepsNamesakesApart(ComponentTable table) {
  try {
    FastConsolidate(table);
  } catch (const OverflowError&) {
    return false;
  }
  for (RecordIndex a = 1; a <= table.RecordCount(); ++a) {
    for (RecordIndex b = a + 1; b <= table.RecordCount(); ++b) {
      if (!table[a].Merged && !table[b].Merged && table[a].Parent == table[b].Parent &&
          table.Texts(a).Name.view() == table.Texts(b).Name.view() &&
          (table.Texts(a).Manufacturer.view() != table.Texts(b).Manufacturer.view() ||
           table.Texts(a).Vendor.view() != table.Texts(b).Vendor.view() ||
           table.Texts(a).ModelFeature.view() != table.Texts(b).ModelFeature.view())) {
        return true;
      }
    }
  }
  return false;
}

TEST(ConsolidationTest, AgreesWithTheLiteralPassesOnRandomTables) {
  int merges = 0;
  int overflows = 0;
  int namesakesApart = 0;
  for (unsigned seed = 1; seed <= 4000; ++seed) {
    const ComponentTable table = TableGenerator(seed).Generate();
    const std::string fast = Consolidated(table, FastConsolidate);
    ASSERT_EQ(fast, Consolidated(table, reference::Consolidate)) << "seed " << seed;
    merges += fast.find(" merged") != std::string::npos;
    overflows += fast.starts_with("Overflow");
    namesakesApart += KeepsNamesakesApart(table);
  }
  // The tables must reach the merges, the overflows and the namesakes that
  // differ in make or model they are meant for.
  EXPECT_GT(merges, 2000);
  EXPECT_GT(overflows, 200);
  EXPECT_GT(namesakesApart, 400);
}

}  // namespace
}  // namespace crg
