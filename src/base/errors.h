// The errors that end a run. No stage catches them: one place at the top of each
// front end turns them into the platform's message. Every message names what
// failed, where (file, node, field, record) and the value.
#pragma once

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

// `text` in double quotes, for messages that show a name or a value.
std::string Quoted(std::string_view text);

}  // namespace crg
