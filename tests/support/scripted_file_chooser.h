// A FileChooser that answers from a script: one answer each time a dialog
// asks, in order; std::nullopt stands for Cancel, and so does running out of
// answers.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "ui/file_chooser.h"

namespace crg::testing {

class ScriptedFileChooser : public ui::FileChooser {
 public:
  void Answer(std::optional<std::string> answer) { answers_.push_back(std::move(answer)); }

  std::optional<std::string> Choose(ui::DialogKind, const ui::FileDialog&) override {
    ++asked;
    if (answers_.empty()) return std::nullopt;
    std::optional<std::string> answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }

  int asked = 0;  // how often a dialog asked

 private:
  std::deque<std::optional<std::string>> answers_;
};

}  // namespace crg::testing
