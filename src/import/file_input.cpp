/*
 * Opens a project file once, hands its bytes to a reader, and turns byte offsets into lines and
 * columns for error messages. Head peeks at the start and keeps what it read, so Read and ReadAll
 * begin with those bytes before going on through ReadFromFile, which counts bytes and reports
 * progress. A regular file can be read again from its start; for a pipe the class keeps the last
 * block and the text of ReadAll instead, and seekable_ picks between the two. ReadAgain and
 * PlaceOfByte may move the shared handle without resetting the counters, so normal reading after
 * them needs a Rewind first.
 */
#include "import/file_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/read_progress.h"
#include "base/utf8.h"
#ifdef _WIN32
#include "base/windows_text.h"
#endif

namespace crg::import {
namespace {

// An error of 0 would print a text that reads like success, so EIO stands in for it.
[[noreturn]] void ThrowReadError(const std::string& path, int error) {
  throw Error("Cannot read project " + Quoted(path) + ": " +
              std::strerror(error != 0 ? error : EIO));
}

}  // namespace

// Paths are UTF-8; Windows opens them by their UTF-16 form, since its narrow
// calls take the ANSI code page.
FileHandle OpenBinary(const std::string& path) {
#ifdef _WIN32
  return FileHandle(::_wfopen(windows::Widen(path).c_str(), L"rb"), &std::fclose);
#else
  return FileHandle(std::fopen(path.c_str(), "rb"), &std::fclose);
#endif
}

FileHandle OpenForReading(const std::string& path) {
  errno = 0;
  FileHandle file = OpenBinary(path);
  if (!file) {
    throw Error("Cannot open project " + Quoted(path) + ": " + std::strerror(errno));
  }
  return file;
}

namespace {

// ReadAll takes blocks of 64 KiB, so a report comes about once in sixteen blocks.
constexpr std::uint64_t kProgressStep = std::uint64_t{1} << 20;
constexpr std::size_t kBlockSize = std::size_t{1} << 16;

// A regular file's size, or nothing for any other kind of file.
std::optional<std::uint64_t> RegularFileSize(std::FILE* file) {
#ifdef _WIN32
  struct _stat64 status;
  if (::_fstat64(::_fileno(file), &status) != 0 || (status.st_mode & _S_IFREG) == 0) {
    return std::nullopt;
  }
#else
  struct stat status;
  if (::fstat(::fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
#endif
  return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace

// path_ is declared before file_ and so is already set when OpenForReading takes it; swapping the
// two members would break this. An empty regular file also has size 0, so seekable_ and not size_
// tells a file from a pipe.
ProjectFile::ProjectFile(std::string path) : path_(std::move(path)), file_(OpenForReading(path_)) {
  if (const std::optional<std::uint64_t> size = RegularFileSize(file_.get())) {
    size_ = *size;
    seekable_ = true;
  }
}

std::size_t ProjectFile::ReadFromFile(char* into, std::size_t size) {
  errno = 0;
  const std::size_t got = std::fread(into, 1, size, file_.get());
  // Bytes that arrived before a failure are given out first; a call that yields none raises the
  // error. At a plain end of file ferror is false and 0 is returned.
  if (got == 0 && std::ferror(file_.get())) ThrowReadError(path_, errno);
  if (!seekable_ && got > 0) {
    // The order matters: the place moves over the old block before that block is replaced, and
    // fromFile_, not yet increased, is the offset where the new one begins.
    lastBlockPlace_.Advance(lastBlock_);
    lastBlockStart_ = fromFile_;
    lastBlock_.assign(into, got);
  }
  fromFile_ += got;
  if (fromFile_ - reported_ >= kProgressStep) {
    reported_ = fromFile_;
    ReportReadProgress(fromFile_, size_);
  }
  return got;
}

// Stops reading once Read has given out anything, since the handle has then moved on or is about
// to. A later call with a larger count may reallocate head_, so an earlier view must not be kept
// across it.
std::string_view ProjectFile::Head(std::size_t count) {
  while (head_.size() < count && headUsed_ == 0) {
    const std::size_t had = head_.size();
    head_.resize(count);
    const std::size_t got = ReadFromFile(head_.data() + had, count - had);
    head_.resize(had + got);
    if (got == 0) break;
  }
  return std::string_view(head_).substr(0, std::min(count, head_.size()));
}

// A call that is served from the head returns no more than what is left of it, even if more was
// asked for: with 100 bytes kept, a request for 65536 gives 100. A short count is therefore not
// the end of the file; only 0 is.
std::size_t ProjectFile::Read(char* into, std::size_t size) {
  if (headUsed_ < head_.size()) {
    const std::size_t given = std::min(size, head_.size() - headUsed_);
    std::memcpy(into, head_.data() + headUsed_, given);
    headUsed_ += given;
    return given;
  }
  // The extra 1 matters when the head is empty: headUsed_ would otherwise stay 0 and Head would
  // take bytes from the middle of the file for its start.
  headUsed_ = head_.size() + 1;  // past the head: Head reads no more
  return ReadFromFile(into, size);
}

std::string ProjectFile::ReadAll(std::size_t maxBytes) {
  std::string content;
  // Room for the whole file at once where its size is known, so that a large
  // file is not held twice while the text grows.
  if (size_ > 0)
    content.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size_, maxBytes)) + 1);
  std::vector<char> block(kBlockSize);
  for (;;) {
    const std::size_t got = Read(block.data(), block.size());
    if (got == 0) break;
    // Checked before appending, so the text never grows past the limit; a file of exactly maxBytes
    // passes.
    if (content.size() + got > maxBytes) {
      throw Error("Project " + Quoted(path_) + " is larger than " + std::to_string(maxBytes) +
                  " bytes");
    }
    content.append(block.data(), got);
  }
  // A pipe's bytes are gone once read, so this copy is what ReadAgain returns.
  if (!seekable_) kept_ = content;
  return content;
}

std::string ProjectFile::ReadAgain(std::size_t maxBytes) {
  if (!seekable_) return kept_;
  if (std::fseek(file_.get(), 0, SEEK_SET) != 0) return {};
  std::string content;
  std::vector<char> block(kBlockSize);
  while (content.size() < maxBytes) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), file_.get());
    if (got == 0) break;
    content.append(block.data(), std::min(got, maxBytes - content.size()));
  }
  return content;
}

std::optional<TextPlace> ProjectFile::PlaceOfByte(std::size_t offset) {
  if (!seekable_) {
    // An offset equal to the block's size is allowed: it names the place just after the last byte
    // read.
    if (offset < lastBlockStart_ || offset - lastBlockStart_ > lastBlock_.size()) {
      return std::nullopt;
    }
    TextPlace place = lastBlockPlace_;
    place.Advance(std::string_view(lastBlock_).substr(0, offset - lastBlockStart_));
    return place;
  }
  if (std::fseek(file_.get(), 0, SEEK_SET) != 0) return std::nullopt;
  TextPlace place;
  std::vector<char> block(kBlockSize);
  std::size_t done = 0;
  while (done < offset) {
    const std::size_t want = std::min(block.size(), offset - done);
    const std::size_t got = std::fread(block.data(), 1, want, file_.get());
    if (got == 0) break;
    place.Advance(std::string_view(block.data(), got));
    done += got;
  }
  return place;
}

bool ProjectFile::Rewind() {
  if (!seekable_ || std::fseek(file_.get(), 0, SEEK_SET) != 0) return false;
  // The head and both counters must go back together with the handle, or Read would give out old
  // head bytes and progress would count the file twice.
  head_.clear();
  headUsed_ = 0;
  fromFile_ = 0;
  reported_ = 0;
  return true;
}

void ProjectFile::ReportProgress() const { ReportReadProgress(fromFile_, size_); }

FileHandle ProjectFile::Release() {
  std::fseek(file_.get(), 0, SEEK_SET);
  return std::move(file_);
}

// Keeps no state beyond line and column, so a text may be passed in pieces, even split inside a
// character: the first byte counts, the continuation bytes do not.
void TextPlace::Advance(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      ++line;
      column = 1;
    } else if ((byte & 0xC0) != 0x80) {  // not a continuation byte of UTF-8
      ++column;
    }
  }
}

TextPlace PlaceInText(std::string_view text, std::size_t offset) {
  TextPlace place;
  place.Advance(text.substr(0, std::min(offset, text.size())));
  return place;
}

bool StartsLikeUtf16(std::string_view head) {
  // The two-byte views carry an explicit length because a literal with a zero byte would otherwise
  // end there.
  return head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF") ||
         head.starts_with(std::string_view("<\0", 2)) ||
         head.starts_with(std::string_view("\0<", 2));
}

std::string Utf8FromUtf16(std::string_view bytes, const std::string& path) {
  bool bigEndian = bytes.starts_with("\xFE\xFF") || bytes.starts_with(std::string_view("\0<", 2));
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) bytes.remove_prefix(2);
  if (bytes.size() % 2 != 0) {
    throw Error("Project " + Quoted(path) +
                " is not valid UTF-16 text: it ends in the middle of a character");
  }
  // Needs i + 1 inside the text, which the even size checked above ensures for every even i.
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (first << 8) | second : (second << 8) | first;
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  TextPlace place;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t code = unit(i);
    if (code >= 0xD800 && code <= 0xDFFF) {
      // At the end of the text next is 0, which fails the range test below, so a high surrogate
      // with nothing after it is reported as lone.
      const char32_t next = i + 2 < bytes.size() ? unit(i + 2) : 0;
      if (code >= 0xDC00 || next < 0xDC00 || next > 0xDFFF) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(code));
        throw Error("Project " + Quoted(path) + " is not valid UTF-16 text at line " +
                    std::to_string(place.line) + ", column " + std::to_string(place.column) +
                    ": a lone surrogate (" + hex + ")");
      }
      // Joins ten bits from each half: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
      // The extra step then passes over the second half.
      code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
      i += 2;
    }
    const std::size_t start = out.size();
    AppendUtf8(out, code);
    // Moves over just the character appended, so an error names the place of the unit that failed.
    place.Advance(std::string_view(out).substr(start));
  }
  return out;
}

std::string WithInvalidBytesEscaped(std::string_view text) { return Escaped(text); }

}  // namespace crg::import
