#include "report/name_normalization.h"

#include <cstdint>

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
  // The copies of one node share their name, and so do their normal forms.
  SharedText before;
  SharedText beforeNormalized;
  for (RecordIndex index = 1; index <= table.RecordCount(); ++index) {
    if (checkStop && index % 4096 == 0) checkStop();
    SharedText& name = table[index].Name;
    if (name.SharesWith(before)) {
      name = beforeNormalized;
      continue;
    }
    CheckScannable(name, [&] {
      return "the name of record " + std::to_string(index) + " " + NameForMessage(name);
    });
    before = name;
    const std::size_t kept = KeptLength(name);
    if (kept != name.size()) name = SharedText(name.view().substr(0, kept));
    beforeNormalized = name;
  }
}

}  // namespace crg
