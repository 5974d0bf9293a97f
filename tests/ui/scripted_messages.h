// UserMessages answered from a script: every message is recorded (and echoed
// on stderr, where a child process's messages can be matched), and questions
// take their answers from a queue, Yes when it is empty.
#pragma once

#include <QString>
#include <cstdio>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "ui/qt/user_messages.h"

// QStrings in test failure messages.
inline std::ostream& operator<<(std::ostream& out, const QString& text) {
  return out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QString& text, std::ostream* out) { *out << text; }

namespace crg::ui::testing {

struct ShownMessage {
  std::string kind;  // "inform", "warn", "ask" or "fail"
  QString text;
  bool operator==(const ShownMessage&) const = default;
  friend void PrintTo(const ShownMessage& m, std::ostream* out) {
    *out << m.kind << ": " << m.text;
  }
};

class ScriptedMessages : public UserMessages {
 public:
  void Inform(const QString& text) override { Record("inform", text); }
  void Warn(const QString& text) override { Record("warn", text); }
  bool Ask(const QString& question) override {
    Record("ask", question);
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void Fail(const QString& text) override { Record("fail", text); }

  std::vector<ShownMessage> shown;
  std::deque<bool> answers;

 private:
  void Record(const char* kind, const QString& text) {
    shown.push_back({kind, text});
    std::fprintf(stderr, "[%s] %s\n", kind, text.toLocal8Bit().constData());
  }
};

}  // namespace crg::ui::testing
