/*
 * Cuts instance numbers from names, merges identical sibling configurations and indents names by
 * level, in the plainest form that gives the result. Consolidate runs the three passes in that
 * order on one table, which they change in place. The merge first compares two subtrees, then
 * marks one as merged, and finally walks the pair again to add its totals to the kept one. Marks
 * and pending sums live in a Scratch beside the table, and the indentation goes into the name text
 * itself.
 */
#include "reference_consolidation.h"

#include <cstdint>

#include "base/checked_int.h"
#include "base/errors.h"
#include "support/record_texts.h"

namespace crg::reference {
namespace {

// ---- Name normalization -------------------------------------------------

struct Character {
  char32_t code;
  std::size_t byteOffset;
};

std::vector<Character> DecodeUtf8(std::string_view text) {
  std::vector<Character> characters;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length, and the mask keeps its payload bits. For "é", bytes C3 A9,
    // that is 3, then 3 << 6 | 0x29 = 0xE9. A sequence that the end of the text cuts short yields
    // a character from the bytes present.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    std::size_t j = 1;
    for (; j < length && i + j < text.size(); ++j) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + j]) & 0x3F);
    }
    characters.push_back({code, i});
    i += j;
  }
  return characters;
}

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// ---- Configuration merging ----------------------------------------------

// The scratch fields of the records, kept beside the table.
struct Scratch {
  // One slot more than there are records lets the vectors be indexed by record number, which
  // starts at 1.
  explicit Scratch(const ComponentTable& table)
      : pendingAddend(table.RecordCount() + 1, 0),
        matchMark(table.RecordCount() + 1, false),
        transferMark(table.RecordCount() + 1, false) {}
  std::vector<std::int16_t> pendingAddend;
  std::vector<bool> matchMark;
  std::vector<bool> transferMark;
};

std::string RecordText(const ComponentTable& table, RecordIndex r) {
  return "record " + std::to_string(r) + " " + Quoted(table.Texts(r).Name);
}

// Adds the pending sums over the whole subtree. They need no reset, because a successful pairing
// has set a new one for each record below the kept root.
void ApplyPending(ComponentTable& table, Scratch& s, RecordIndex r) {
  table[r].TotalQuantity = CheckedInt16(table[r].TotalQuantity + s.pendingAddend[r],
                                        "the total quantity of " + RecordText(table, r));
  for (RecordIndex child : table.Children(r)) ApplyPending(table, s, child);
}

void MarkMerged(ComponentTable& table, RecordIndex r) {
  table[r].Merged = true;
  for (RecordIndex child : table.Children(r)) MarkMerged(table, child);
}

void ClearMarks(const ComponentTable& table, std::vector<bool>& marks, RecordIndex r) {
  marks[r] = false;
  for (RecordIndex child : table.Children(r)) ClearMarks(table, marks, child);
}

// The same item: equal Name, Manufacturer, Vendor and ModelFeature.
bool SameItem(const RecordTexts& a, const RecordTexts& b) {
  return a.Name.view() == b.Name.view() && a.Manufacturer.view() == b.Manufacturer.view() &&
         a.Vendor.view() == b.Vendor.view() && a.ModelFeature.view() == b.ModelFeature.view();
}

// ConfigurationsEqual when `transfer` is false; TransferTotals when it is true.
bool PairChildren(ComponentTable& table, Scratch& s, RecordIndex p, RecordIndex q, bool transfer) {
  // Each walk has its own marks: those of a successful comparison stay set, and the transfer would
  // otherwise find every child already taken.
  std::vector<bool>& marks = transfer ? s.transferMark : s.matchMark;
  if (table[p].ChildCount() != table[q].ChildCount() || !SameItem(table.Texts(p), table.Texts(q))) {
    return false;
  }
  if (table[p].ChildCount() == 0) return true;
  // Each child of p takes the first free equal child of q. With equal child counts, a partner for
  // every child of p leaves none over in q, so the order of children does not matter.
  for (RecordIndex a : table.Children(p)) {
    bool found = false;
    for (RecordIndex b : table.Children(q)) {
      if (marks[b]) continue;
      if (PairChildren(table, s, a, b, transfer)) {
        marks[b] = true;
        // Stored, not added, since a pairing may still fail higher up; the later successful
        // pairing then overwrites the sum.
        if (transfer) s.pendingAddend[a] = table[b].TotalQuantity;
        found = true;
        break;
      }
    }
    if (!found) {
      // Frees the whole subtrees, as deeper pairs may have matched before this failure and q will
      // be compared with other records.
      for (RecordIndex b : table.Children(q)) ClearMarks(table, marks, b);
      return false;
    }
  }
  return true;
}

void MergeInto(ComponentTable& table, Scratch& s, RecordIndex keep, RecordIndex gone) {
  s.pendingAddend[keep] = table[gone].TotalQuantity;
  PairChildren(table, s, keep, gone, /*transfer=*/true);
  ApplyPending(table, s, keep);
}

// ---- Level indentation --------------------------------------------------

void IndentLevel(ComponentTable& table, std::vector<bool>& placed,
                 const std::vector<RecordIndex>& levelList) {
  // Each call indents all records not yet placed, then places those whose parent is in the list. A
  // record of level 2 is thus indented by two calls, to six spaces, before it drops out.
  for (RecordIndex r = 1; r <= table.RecordCount(); ++r) {
    if (!table[r].Merged && !placed[r]) {
      testing::SetText(table, r, &RecordTexts::Name, "   " + table.Texts(r).Name.str());
    }
  }
  std::vector<RecordIndex> nextLevel;
  for (RecordIndex r = 1; r <= table.RecordCount(); ++r) {
    if (table[r].Merged || placed[r]) continue;
    for (RecordIndex entry : levelList) {
      if (table[r].Parent == entry) {
        placed[r] = true;
        nextLevel.push_back(r);
        break;
      }
    }
  }
  if (!nextLevel.empty()) IndentLevel(table, placed, nextLevel);
}

}  // namespace

std::string StripInstanceSuffix(std::string_view text) {
  const std::vector<Character> characters = DecodeUtf8(text);
  const auto at = [&](std::int16_t position) { return characters[position - 1].code; };
  // Positions count characters from 1, so 32767 is the longest name; a longer one throws here.
  std::int16_t position =
      CheckedInt16(static_cast<std::int64_t>(characters.size()), "the length of the name");
  while (position > 0 && at(position) == U' ') position--;
  if (position == 0) return std::string(text);
  // State 1 looks for a digit, 2 has just read one, 3 is in blanks left of a number, and 4 has
  // found the dash.
  int state = 1;
  bool done = false;
  while (!done) {
    const char32_t c = at(position);
    int next = state;
    if (state == 1) {
      if (c == U'(' || c == U')' || c == U' ' || c == U'-') {
        done = true;
      } else if (IsDigit(c)) {
        next = 2;
      }
    } else if (state == 2) {
      if (c == U' ') {
        next = 3;
      } else if (IsDigit(c)) {
        next = 2;
      } else if (c == U'(' || c == U')') {
        done = true;
      } else if (c == U'-') {
        next = 4;
        done = true;
      } else {
        // Another character sends the scan back to look for a digit: "Card-1.5" passes 5, the
        // point and 1 before it reaches the dash.
        next = 1;
      }
    } else if (state == 3) {
      if (c == U' ') {
        next = 3;
      } else if (c == U'-') {
        next = 4;
        done = true;
      } else {
        done = true;
      }
    }
    state = next;
    if (position > 1) {
      position--;
    } else {
      done = true;
      // The dash is the first character, so a cut would leave nothing; the name counts as having
      // no suffix.
      if (state == 4) state = 1;
    }
  }
  if (state != 4) return std::string(text);
  // The position has moved to the character before the dash, so this index, counted from 0, is the
  // dash. "Kärtchen-2" keeps 8 characters, which are 9 bytes.
  const std::size_t bytes = static_cast<std::size_t>(position) < characters.size()
                                ? characters[position].byteOffset
                                : text.size();
  return std::string(text.substr(0, bytes));
}

void NormalizeNames(ComponentTable& table) {
  for (RecordIndex r = 1; r <= table.RecordCount(); ++r) {
    testing::SetText(table, r, &RecordTexts::Name, StripInstanceSuffix(table.Texts(r).Name));
  }
}

void MergeIdenticalConfigurations(ComponentTable& table) {
  Scratch s(table);
  for (RecordIndex keep = 1; keep <= table.RecordCount(); ++keep) {
    if (table[keep].Merged) continue;
    std::int16_t count = 1;
    for (RecordIndex gone = keep + 1; gone <= table.RecordCount(); ++gone) {
      // Only siblings merge; equal cards below different shelves come together when the shelves
      // themselves merge.
      if (!table[gone].Merged && SameItem(table.Texts(gone), table.Texts(keep)) &&
          table[gone].Parent == table[keep].Parent &&
          table[gone].ChildCount() == table[keep].ChildCount() &&
          PairChildren(table, s, keep, gone, /*transfer=*/false)) {
        count = CheckedInt16(count + 1, "the configuration quantity of " + RecordText(table, keep));
        // The whole subtree is marked, so its records are neither compared again nor indented.
        // Their totals stay readable for MergeInto.
        MarkMerged(table, gone);
        MergeInto(table, s, keep, gone);
      }
    }
    table[keep].ConfigurationQuantity = count;
  }
}

void IndentByLevel(ComponentTable& table) {
  std::vector<bool> placed(table.RecordCount() + 1, false);
  IndentLevel(table, placed, {kNoRecord});
}

void Consolidate(ComponentTable& table) {
  NormalizeNames(table);
  MergeIdenticalConfigurations(table);
  IndentByLevel(table);
}

}  // namespace crg::reference
