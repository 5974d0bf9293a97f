// The errors that end a run. No stage catches them: one place at the top of each
// front end turns them into the platform's message. Every message names what
// failed, where (file, node, field, record) and the value.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace crg {

// Every fault of a run: automation, project file, report file, bad value. The
// message is complete as it stands: front ends show what() unchanged.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that does not fit the field it must be stored in.
class OverflowError : public Error {
 public:
  using Error::Error;
};

// `text` with every control character and every byte that is not part of
// well-formed UTF-8 written as an escape ("\n", "\r", "\t", "\x1B"; "\u009B"
// for the controls beyond ASCII), so that a message stays on one line and no
// text in it can drive a terminal.
std::string Escaped(std::string_view text);

// `text` between two `quote` characters, for messages that show a name, a
// value or a path: Escaped, and cut after its first 200 characters, with the
// cut marked and the whole length told: "xxxx…" (52,428,800 characters).
std::string Quoted(std::string_view text, char quote = '"');

// As Quoted between double quotes, with `"` and `\` inside written `\"` and
// `\\`, for lines of key="value" pairs that a script reads back: a value
// always ends at the first quote that no backslash precedes.
std::string QuotedValue(std::string_view text);

// `number` in digits grouped by thousands: "3,276,700".
std::string GroupedNumber(std::uint64_t number);

}  // namespace crg
