// The errors that end a run. No stage catches them: one place at the top of each
// front end turns them into the platform's message. Every message names what
// failed, where (file, node, field, record) and the value.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace crg {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value that does not fit the field it must be stored in.
class OverflowError : public Error {
 public:
  using Error::Error;
};

// Returns `value` as a 16-bit integer, or throws an OverflowError that reads
// "Overflow: <what> is <value>, which does not fit a 16-bit integer (-32768 to 32767)".
std::int16_t CheckedInt16(std::int64_t value, std::string_view what);

// Returns `value` as a 32-bit integer, or throws an OverflowError likewise.
std::int32_t CheckedInt32(std::int64_t value, std::string_view what);

// `text` in double quotes, for messages that show a name or a value.
std::string Quoted(std::string_view text);

}  // namespace crg
