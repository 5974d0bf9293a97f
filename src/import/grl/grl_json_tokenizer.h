// The fast tokenizer's JSON reading, for any receiver of its events: the
// project reader takes them to build the model (grl_fast_tokenizer.h); the
// benchmarks' floor takes them to make records straight from the parse.
#pragma once

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "import/file_input.h"

namespace crg::import::grl {


// The fast tokenizer reads the project file through this, in large blocks
// (the file is streamed, never held whole).
class BlockStream {
 public:
  static constexpr int kEnd = -1;

  explicit BlockStream(ProjectFile& file) : file_(file), block_(kBlockSize) {}

  // The next byte (0 to 255), or kEnd after the last.
  int Peek() {
    if (at_ == end_ && !Refill()) return kEnd;
    return static_cast<unsigned char>(*at_);
  }
  int Take() {
    const int c = Peek();
    if (c != kEnd) ++at_;
    return c;
  }
  // Appends to `out` the bytes of a JSON text up to the first that ends its
  // plain run (a quote, a backslash, a control character) or up to the end,
  // and clears `ascii` if a byte appended is not ASCII.
  void TakeTextRun(std::string& out, bool& ascii) {
    for (;;) {
      const char* from = at_;
      at_ = EndOfTextRun(at_, end_, ascii);
      out.append(from, static_cast<std::size_t>(at_ - from));
      if (at_ != end_ || !Refill()) return;
    }
  }

 private:
  static constexpr std::size_t kBlockSize = 1 << 16;

  static constexpr bool EndsTextRun(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

  // The first byte of [at, end) that ends a plain run of a text, or `end`.
  // Eight bytes are looked at together: a byte is marked where it is a quote,
  // a backslash or below 0x20 (and, until one is met, where it is not ASCII).
  // A mark may stand wrongly only above a byte rightly marked, so the lowest
  // mark is always a byte to look at.
  static const char* EndOfTextRun(const char* at, const char* end, bool& ascii) {
    // The lowest mark is the first byte in memory only where words are read
    // little-end first.
    static_assert(std::endian::native == std::endian::little);
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const auto zeroBytes = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
    std::uint64_t notAscii = ascii ? kHighs : 0;
    while (end - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, at, sizeof word);
      const std::uint64_t marks = zeroBytes(word ^ (kOnes * '"')) |
                                  zeroBytes(word ^ (kOnes * '\\')) |
                                  ((word - kOnes * 0x20) & ~word & kHighs) | (word & notAscii);
      if (marks == 0) {
        at += 8;
        continue;
      }
      at += std::countr_zero(marks) / 8;
      if (EndsTextRun(static_cast<unsigned char>(*at))) return at;
      ascii = false;  // a byte of 0x80 or above: from here on only the ends are looked for
      notAscii = 0;
      ++at;
    }
    for (; at != end; ++at) {
      const auto c = static_cast<unsigned char>(*at);
      if (EndsTextRun(c)) return at;
      if (c >= 0x80) ascii = false;
    }
    return at;
  }

  bool Refill() {
    if (ended_) return false;
    const std::size_t got = file_.Read(block_.data(), block_.size());
    if (got == 0) ended_ = true;
    at_ = block_.data();
    end_ = at_ + got;
    return got > 0;
  }

  ProjectFile& file_;
  std::vector<char> block_;
  const char* at_ = nullptr;
  const char* end_ = nullptr;
  bool ended_ = false;
};

// A tokenizer of JSON built for speed, for the files that are valid: it hands
// `Events` (a ProjectReader, or anything with the same members) the same
// events as the careful parser, in the same order,
// without recursion however deep the file nests. At anything it does not take
// (any fault of the syntax, a text that is not well-formed UTF-8, a number too
// large for a double) it gives up and returns false; the careful parser then
// reads the file again and says what is wrong. It takes nothing that the
// careful parser refuses.
template <typename Events>
class FastTokenizer {
 public:
  FastTokenizer(BlockStream& in, Events& reader) : in_(in), reader_(reader) {}

  // Whether the whole file was one valid JSON value, every event handed on.
  bool Parse() {
    // A byte order mark at the start is passed over, as the careful parser does.
    if (in_.Peek() == 0xEF) {
      in_.Take();
      if (in_.Take() != 0xBB || in_.Take() != 0xBF) return false;
    }
    bool valueNext = true;  // else a ',' or the end of a container
    for (;;) {
      SkipBlanks();
      if (valueNext) {
        const int c = in_.Peek();
        if (c == '{' || c == '[') {
          if (!Open(static_cast<char>(c), valueNext)) return false;
        } else {
          if (!Scalar(c)) return false;
          valueNext = false;
        }
        continue;
      }
      if (open_.empty()) return in_.Peek() == BlockStream::kEnd;
      const int c = in_.Take();
      const char open = open_.back();
      if (c == ',') {
        if (open == '{') {
          SkipBlanks();
          if (!KeyAndColon()) return false;
        }
        valueNext = true;
      } else if (c == (open == '{' ? '}' : ']')) {
        open_.pop_back();
        Close(open);
      } else {
        return false;
      }
    }
  }

 private:
  static constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);

  // Opens an object or an array (`open` is '{' or '['). One that is empty is
  // closed at once, and then no value comes next; else an object's first key
  // is read, and a value comes next.
  bool Open(char open, bool& valueNext) {
    in_.Take();
    if (open == '{') {
      reader_.start_object(kUnknownSize);
    } else {
      reader_.start_array(kUnknownSize);
    }
    SkipBlanks();
    if (in_.Peek() == (open == '{' ? '}' : ']')) {
      in_.Take();
      Close(open);
      valueNext = false;
      return true;
    }
    open_.push_back(open);
    return open == '[' || KeyAndColon();
  }

  void Close(char open) {
    if (open == '{') {
      reader_.end_object();
    } else {
      reader_.end_array();
    }
  }

  void SkipBlanks() {
    for (int c = in_.Peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = in_.Peek()) {
      in_.Take();
    }
  }

  bool KeyAndColon() {
    if (in_.Peek() != '"' || !Text()) return false;
    reader_.key(text_);
    SkipBlanks();
    return in_.Take() == ':';
  }

  bool Scalar(int c) {
    switch (c) {
      case '"':
        if (!Text()) return false;
        reader_.string(text_);
        return true;
      case 't':
        if (!Word("true")) return false;
        reader_.boolean(true);
        return true;
      case 'f':
        if (!Word("false")) return false;
        reader_.boolean(false);
        return true;
      case 'n':
        if (!Word("null")) return false;
        reader_.null();
        return true;
      default:
        return Number();
    }
  }

  bool Word(std::string_view word) {
    for (const char c : word) {
      if (in_.Take() != c) return false;
    }
    return true;
  }

  static bool IsDigit(int c) { return c >= '0' && c <= '9'; }

  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?, converted as the
  // careful parser converts: a whole number that fits 64 bits stays one,
  // anything else is strtod's double, which must be finite.
  bool Number() {
    text_.clear();
    const auto digits = [&] {
      if (!IsDigit(in_.Peek())) return false;
      while (IsDigit(in_.Peek())) text_ += static_cast<char>(in_.Take());
      return true;
    };
    if (in_.Peek() == '-') text_ += static_cast<char>(in_.Take());
    if (in_.Peek() == '0') {
      text_ += static_cast<char>(in_.Take());
    } else if (!digits()) {
      return false;
    }
    bool whole = true;
    if (in_.Peek() == '.') {
      whole = false;
      text_ += static_cast<char>(in_.Take());
      if (!digits()) return false;
    }
    if (in_.Peek() == 'e' || in_.Peek() == 'E') {
      whole = false;
      text_ += static_cast<char>(in_.Take());
      if (in_.Peek() == '+' || in_.Peek() == '-') text_ += static_cast<char>(in_.Take());
      if (!digits()) return false;
    }
    char* end = nullptr;
    if (whole) {
      errno = 0;
      if (text_.front() == '-') {
        const long long value = std::strtoll(text_.c_str(), &end, 10);
        if (errno == 0) return reader_.number_integer(value);
      } else {
        const unsigned long long value = std::strtoull(text_.c_str(), &end, 10);
        if (errno == 0) return reader_.number_unsigned(value);
      }
    }
    const double value = std::strtod(text_.c_str(), &end);
    if (!std::isfinite(value)) return false;
    return reader_.number_float(value, text_);
  }

  static int HexDigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The four hexadecimal digits of a \u escape, or -1.
  int Escaped16() {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = HexDigit(in_.Take());
      if (digit < 0) return -1;
      value = value << 4 | digit;
    }
    return value;
  }

  // A text in double quotes into text_: escapes resolved (a surrogate only as
  // half of a pair), no control character unescaped, well-formed UTF-8.
  bool Text() {
    in_.Take();  // the opening quote
    text_.clear();
    bool ascii = true;  // whether every byte of text_ is ASCII
    for (;;) {
      in_.TakeTextRun(text_, ascii);
      const int c = in_.Take();
      if (c == '"') break;
      if (c != '\\') return false;  // a control character, or the end of the file
      const int escape = in_.Take();
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          text_ += static_cast<char>(escape);
          break;
        case 'b':
          text_ += '\b';
          break;
        case 'f':
          text_ += '\f';
          break;
        case 'n':
          text_ += '\n';
          break;
        case 'r':
          text_ += '\r';
          break;
        case 't':
          text_ += '\t';
          break;
        case 'u': {
          const int high = Escaped16();
          if (high < 0 || (high >= 0xDC00 && high <= 0xDFFF)) return false;
          std::uint32_t code = static_cast<std::uint32_t>(high);
          if (high >= 0xD800 && high <= 0xDBFF) {
            if (in_.Take() != '\\' || in_.Take() != 'u') return false;
            const int low = Escaped16();
            if (low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + static_cast<std::uint32_t>(low - 0xDC00);
          }
          AppendUtf8(text_, static_cast<char32_t>(code));
          if (code >= 0x80) ascii = false;
          break;
        }
        default:
          return false;
      }
    }
    // FirstInvalidUtf8 passes over ASCII eight bytes at a time itself.
    return ascii || FirstInvalidUtf8(text_) == std::string_view::npos;
  }

  BlockStream& in_;
  Events& reader_;
  std::vector<char> open_;  // the containers open, '{' or '['
  std::string text_;
};

// Reads the JSON value in `file` from where its reading stands and hands
// `events` its events, as ParseQuickly does; false at anything it does not take.
template <typename Events>
bool TokenizeJson(ProjectFile& file, Events& events) {
  BlockStream stream(file);
  return FastTokenizer<Events>(stream, events).Parse();
}

}  // namespace crg::import::grl
