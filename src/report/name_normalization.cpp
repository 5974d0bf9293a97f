#include "report/name_normalization.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/checked_int.h"
#include "base/errors.h"

namespace crg {
namespace {

// UTF-8 continuation bytes (10xxxxxx) are never ASCII, so they never steer the
// scan below; they only count for the length limit, where they are not
// characters of their own.
std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char byte : text) count += (byte & 0xC0) != 0x80;
  return count;
}

// The beginning of a long name, cut at a character boundary, for messages.
std::string NameForMessage(std::string_view name) {
  constexpr std::size_t kShown = 40;
  if (name.size() <= kShown) return Quoted(name);
  std::size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return Quoted(std::string(name.substr(0, end)) + "...");
}

// Throws for a name that the 16-bit scan position cannot cover; `whose` names it.
template <typename Whose>
void CheckScannable(std::string_view name, Whose whose) {
  if (name.size() <= kLongestScannableName) return;  // bytes bound characters
  CheckedInt16(static_cast<std::int64_t>(CharacterCount(name)), "the length of " + whose());
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// How many leading bytes of `name` remain once its instance suffix is cut.
// The scan runs from the end towards the start, the position counting from 1.
std::size_t KeptLength(std::string_view name) {
  std::size_t position = name.size();
  while (position > 0 && name[position - 1] == ' ') --position;
  if (position == 0) return name.size();

  enum State { kNoDigits = 1, kDigits = 2, kSpacesBeforeDigits = 3, kDash = 4 };
  State state = kNoDigits;
  for (;;) {
    const char c = name[position - 1];
    State next = state;
    bool done = false;
    switch (state) {
      case kNoDigits:
        if (c == '(' || c == ')' || c == ' ' || c == '-') {
          done = true;
        } else if (IsDigit(c)) {
          next = kDigits;
        }
        break;
      case kDigits:
        if (c == ' ') {
          next = kSpacesBeforeDigits;
        } else if (c == '(' || c == ')') {
          done = true;
        } else if (c == '-') {
          next = kDash;
          done = true;
        } else if (!IsDigit(c)) {
          next = kNoDigits;
        }
        break;
      case kSpacesBeforeDigits:
        if (c == '-') {
          next = kDash;
          done = true;
        } else if (c != ' ') {
          done = true;
        }
        break;
      case kDash:
        break;
    }
    state = next;
    // The position steps back also when the scan has just ended, so a dash found
    // at position p leaves p - 1: everything before the dash.
    if (position > 1) {
      --position;
    } else {
      done = true;
      if (state == kDash) state = kNoDigits;  // nothing stands before the dash
    }
    if (done) break;
  }
  return state == kDash ? position : name.size();
}

}  // namespace

std::string StripInstanceSuffix(std::string_view name) {
  CheckScannable(name, [&] { return "the name " + NameForMessage(name); });
  return std::string(name.substr(0, KeptLength(name)));
}

void NormalizeNames(ComponentTable& table, const StopCheck& checkStop) {
  // Records that share their texts share one name, so each of the table's
  // texts is cut once rather than each record's name. A name too long to scan
  // is told for the first record that has it, before anything is cut; texts
  // that no record has are left as they are.
  const auto tooLong = [&](TextsIndex texts) {
    return table.TextsAt(texts).Name.size() > kLongestScannableName &&
           CharacterCount(table.TextsAt(texts).Name) > kLongestScannableName;
  };
  std::vector<bool> unscannable(table.TextsCount(), false);
  bool anyUnscannable = false;
  for (TextsIndex texts = 0; texts < table.TextsCount(); ++texts) {
    if (!tooLong(texts)) continue;
    unscannable[texts] = true;
    anyUnscannable = true;
  }
  if (anyUnscannable) {
    for (RecordIndex index = 1; index <= table.RecordCount(); ++index) {
      if (StopCheckDue(index) && checkStop) checkStop();
      const TextsIndex texts = table[index].Texts;
      if (!unscannable[texts]) continue;
      const SharedText& name = table.TextsAt(texts).Name;
      CheckScannable(name, [&] {
        return "the name of record " + std::to_string(index) + " " + NameForMessage(name);
      });
    }
  }
  // Texts that share a name (through the harvest's text pool) share its
  // normal form too, so that memory follows the distinct names and later
  // stages still find equal names by identity. Each entry keeps its original
  // alive, so that its identity cannot come back as another text's.
  struct Normalized {
    SharedText original;
    SharedText normal;
  };
  std::unordered_map<const void*, Normalized> normalOf;
  for (TextsIndex texts = 0; texts < table.TextsCount(); ++texts) {
    if (StopCheckDue(texts) && checkStop) checkStop();
    if (unscannable[texts]) continue;
    SharedText& name = table.TextsAt(texts).Name;
    if (const auto known = normalOf.find(name.Identity()); known != normalOf.end()) {
      name = known->second.normal;
      continue;
    }
    Normalized entry{name, name};
    const std::size_t kept = KeptLength(name);
    if (kept != name.size()) entry.normal = SharedText(name.view().substr(0, kept));
    name = entry.normal;
    const void* identity = entry.original.Identity();
    normalOf.emplace(identity, std::move(entry));
  }
}

}  // namespace crg
