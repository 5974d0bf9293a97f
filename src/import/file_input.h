// Reading the project files that the in-process application opens: by their
// UTF-8 path on every system, each opened once, with the system's reason in
// every message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace crg::import {

using FileHandle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The file opened for reading bytes, or an empty handle (errno tells why).
FileHandle OpenBinary(const std::string& path);

// The file opened for reading bytes. Throws crg::Error:
//   Cannot open project "<path>": <reason of the system>
FileHandle OpenForReading(const std::string& path);

// A place in a text: line and column, counted from 1; a column counts
// characters (UTF-8 code points), not bytes.
struct TextPlace {
  std::size_t line = 1;
  std::size_t column = 1;

  // Moves the place over `bytes`.
  void Advance(std::string_view bytes);
};

// A project file opened once and read from its start by whichever reader its
// first bytes call for. It is never opened again, so that a pipe or a FIFO
// reads as a regular file does. Every megabyte read is reported
// (ReportReadProgress), so that the one waiting can show it and stop.
class ProjectFile {
 public:
  // Opens the file. Throws crg::Error: Cannot open project "<path>": <reason>.
  explicit ProjectFile(std::string path);

  const std::string& path() const { return path_; }

  // The file's first `count` bytes (fewer for a shorter file), read and kept:
  // the reads below begin with them. Throws as Read does.
  std::string_view Head(std::size_t count);

  // Reads up to `size` bytes into `into`; 0 at the end of the file. Throws
  // crg::Error: Cannot read project "<path>": <reason>.
  std::size_t Read(char* into, std::size_t size);

  // All that is left to read. Throws as Read does, and for a file of more than
  // `maxBytes`: Project "<path>" is larger than <maxBytes> bytes.
  std::string ReadAll(std::size_t maxBytes);

  // The file's bytes from its start once more, for the place of an error: a
  // regular file read again through its handle, any other the bytes that
  // ReadAll kept. Empty where neither is possible.
  std::string ReadAgain(std::size_t maxBytes);

  // The place of the byte at `offset` (from 0; the end of the file names the
  // place after its last character): from the file read again, or for input
  // that cannot be, within the block read last. Nothing where it is not known.
  std::optional<TextPlace> PlaceOfByte(std::size_t offset);

  // The file's size where the system knows it (a regular file), else 0.
  std::uint64_t Size() const { return size_; }

  // Whether the file can be read again from its start (a regular file).
  bool Seekable() const { return seekable_; }

  // Starts reading again from the file's start (its head read anew), for a
  // second reader after a first gave up. Only for a seekable file; false where
  // the system cannot go back.
  bool Rewind();

  // Reports how far reading has come without reading more: for the steps of
  // a long parse after the bytes are in.
  void ReportProgress() const;

  // The handle, given over and moved to the file's start, for a reader that
  // seeks (the zip reader). Only for a seekable file that nothing was read
  // from but its head.
  FileHandle Release();

 private:
  std::size_t ReadFromFile(char* into, std::size_t size);

  std::string path_;
  FileHandle file_;
  std::uint64_t size_ = 0;
  bool seekable_ = false;
  std::string head_;
  std::size_t headUsed_ = 0;    // of head_, given out by Read
  std::uint64_t fromFile_ = 0;  // bytes read from the handle, the head's included
  std::uint64_t reported_ = 0;  // fromFile_ when progress was last reported
  // For input that cannot be read again: what ReadAll gave, and the block
  // read last with the place where it begins.
  std::string kept_;
  std::string lastBlock_;
  std::uint64_t lastBlockStart_ = 0;
  TextPlace lastBlockPlace_;
};

// The place of the byte at `offset` (counted from 0) in `text`; an offset at
// the end names the place just after the last character.
TextPlace PlaceInText(std::string_view text, std::size_t offset);

// Whether `head` starts like UTF-16 text: a byte order mark, or a '<' of XML
// as UTF-16 writes it (little- or big-endian).
bool StartsLikeUtf16(std::string_view head);

// The UTF-16 text `bytes` (byte order mark included, if any; big-endian where
// the mark or the first character says so) as UTF-8, without the mark.
// Throws crg::Error naming the place in the file's own characters:
//   Project "<path>" is not valid UTF-16 text at line L, column C: a lone surrogate (0xD800)
//   Project "<path>" is not valid UTF-16 text: it ends in the middle of a character
std::string Utf8FromUtf16(std::string_view bytes, const std::string& path);

// `text` with every byte that is not part of a well-formed UTF-8 sequence
// written as \xNN, so that a message quoting a broken file stays valid text,
// and every control character escaped (Escaped), so that it stays one line.
std::string WithInvalidBytesEscaped(std::string_view text);

}  // namespace crg::import
