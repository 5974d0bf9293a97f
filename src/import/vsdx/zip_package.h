// An Open Packaging zip (the container of .vsdx and similar files) read part by
// part: each part is unpacked on its own and no larger than a fixed cap, so that
// a zip bomb fails fast with bounded memory; a part's relationships lead to the
// parts it refers to, so that no part name is assumed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/errors.h"

struct libdeflate_decompressor;

namespace crg::import {

class ProjectFile;

// What ParseXml throws where the parse runs out of memory, or out of the XML
// memory of a drawing: a reader that parses several parts at once can then
// read them again one at a time.
class XmlMemoryError : public Error {
 public:
  using Error::Error;
};

// The most bytes that one part may hold once unpacked, and all parts together.
inline constexpr std::size_t kPartSizeCap = std::size_t{256} << 20;
inline constexpr std::size_t kPackageSizeCap = std::size_t{1} << 30;

// How every XML part is parsed. Text made only of blanks is kept: a line
// break that stands alone between two runs of a shape's text
// ("Dev Machine<cp IX='1'/>\n<cp IX='2'/>t3") parts its lines. Declarations,
// processing instructions and doctypes are not kept, so a node with a name is
// an element: the readers' walks tell elements from text, and from the end of
// a list, by the name alone.
inline constexpr unsigned kXmlParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;
static_assert((kXmlParseOptions &
               (pugi::parse_declaration | pugi::parse_pi | pugi::parse_doctype)) == 0);

// The first bytes of every zip archive (a local file header, or the end record
// of an empty archive).
bool StartsLikeZip(std::string_view head);

struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // the part's name in the package, without a leading '/'
};

class ZipPackage {
 public:
  // Opens the zip at `path` (UTF-8). Throws crg::Error naming the file:
  //   Cannot open project "<path>": <reason of the system>
  //   Project "<path>" is not a zip archive (<what the zip reader says>)
  // No part may unpack to more than `partCap` bytes, nor all parts read
  // together to more than `packageCap`.
  explicit ZipPackage(const std::string& path, std::size_t partCap = kPartSizeCap,
                      std::size_t packageCap = kPackageSizeCap);
  // The zip that `file` holds, opened once: a regular file is read where it
  // lies; any other input (a pipe) is read into memory first, at most
  // kPackageSizeCap bytes of it.
  explicit ZipPackage(ProjectFile& file, std::size_t partCap = kPartSizeCap,
                      std::size_t packageCap = kPackageSizeCap);
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  const std::string& path() const { return path_; }

  bool HasPart(std::string_view part) const;

  // The part's bytes. Throws crg::Error naming the file and the part when it is
  // missing, cannot be unpacked, or is larger than the part cap (or would bring
  // what the package has unpacked so far over the package cap).
  std::string ReadPart(std::string_view part);

  // A part's bytes as the zip holds them, read on any thread (one at a time
  // uses the zip), to be unpacked apart: `usable` only where the zip gives
  // its size, CRC and method (stored or deflated, not encrypted), the size
  // is at most `most` and what its compressed size can hold, and the
  // compressed sizes of the zip fit in it.
  struct PackedPart {
    bool usable = false;
    bool stored = false;
    std::size_t size = 0;  // once unpacked, as the zip declares it
    std::uint32_t crc = 0;
    std::string bytes;
  };
  PackedPart ReadPacked(std::string_view part, std::size_t most) const;
  // The fast decoder that a thread unpacks with, made on first use and kept
  // for every part it unpacks; one per thread, owned by whoever runs the
  // thread's work (not a thread_local: a thread's own objects with
  // destructors are not safely ended at thread exit on every platform).
  class Decoder {
   public:
    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    ~Decoder();
    libdeflate_decompressor* get();

   private:
    libdeflate_decompressor* decompressor_ = nullptr;
  };
  // The packed part unpacked and parsed as XML, on any thread, as
  // ReadXmlPart unpacks and parses a part (and counted toward the XML memory
  // as it is), but without a copy of the bytes: the document holds them.
  // Nothing where Unpack would give nothing, or the bytes are not
  // well-formed, or the parse runs out of memory (or out of the XML memory):
  // reading the part again (ReadXmlPart, on the thread that tells faults)
  // then says why, and no refusal for the XML memory cap is left behind on
  // this thread. Does not count toward the caps: see Charge.
  static std::optional<pugi::xml_document> ParseXmlApart(const PackedPart& packed,
                                                         Decoder& decoder);
  // Counts `size` bytes of `part`, unpacked apart, as ReadPart would have:
  // throws ReadPart's message where they pass the part cap or the package cap.
  void Charge(std::string_view part, std::size_t size);
  // What the package cap leaves for parts not yet read.
  std::size_t RoomLeft() const { return packageCap_ - unpacked_; }
  // The bytes counted toward the package cap so far, and counting them again
  // from such a figure, for a reader that reads the parts after it again.
  std::size_t Unpacked() const { return unpacked_; }
  void CountAgainFrom(std::size_t unpacked) { unpacked_ = unpacked; }

  // The part parsed as XML; throws as ReadPart, or names the line and column
  // (within the part) where it is not well-formed. Running out of memory while
  // the part is parsed: Out of memory while reading project "<path>": part "<part>".
  pugi::xml_document ReadXmlPart(std::string_view part);
  // The relationships of `part` (from its _rels/<name>.rels part), in file
  // order, with their targets resolved against the part's folder; external
  // targets are left out. A part without a relationships part has none.
  std::vector<Relationship> RelationshipsOf(std::string_view part);

  // "Project "<path>": part "<part>": <problem>", for the callers' own errors.
  [[noreturn]] void Fail(std::string_view part, std::string_view problem) const;

 private:
  // The packed part unpacked into `room` (its first bytes) with `decoder`, on
  // any thread; nothing where it is not usable or its bytes do not unpack to
  // exactly its size and CRC (ReadPart then says what is wrong). The room is
  // kept from part to part; it only grows. Does not count toward the caps:
  // see Charge.
  static std::optional<std::string_view> Unpack(const PackedPart& packed, std::string& room,
                                                Decoder& decoder);
  // Gives back the room of a part larger than a few MiB, so that one large
  // part's room does not outlast it.
  static void LetGoOfLargeRoom(std::string& room);
  std::int64_t Locate(std::string_view part) const;
  // ReadPart's bytes, unpacked into `into`: its first bytes, or all of it.
  std::string_view ReadPartInto(std::string_view part, std::string& into);
  // The room a part may take now: at most the part cap, and what the package
  // cap leaves.
  std::size_t Room() const;
  [[noreturn]] void TooLarge(std::string_view part, std::size_t room) const;
  std::int64_t EntryNamed(std::string_view name) const;
  static bool UnpackTo(const PackedPart& packed, char* out, Decoder& decoder);
  // The part's bytes parsed as XML (a copy of them): throws as ReadXmlPart.
  pugi::xml_document ParseXml(std::string_view part, std::string_view bytes) const;

  std::string path_;
  struct Archive;
  std::unique_ptr<Archive> archive_;
  std::size_t partCap_;
  std::size_t packageCap_;
  std::size_t unpacked_ = 0;
  Decoder decoder_;  // the calling thread's, for ReadPartInto
  // Whether the compressed sizes of all entries together fit in the archive,
  // as they do in every zip whose entries do not lie about them.
  bool packedSizesFit_ = false;
  std::string room_;  // the parts ReadXmlPart reads again, kept from part to part
  // Every entry by its name in ASCII lower case, the first of equal names:
  // a part is found in constant time, however many the package holds.
  std::unordered_map<std::string, std::int64_t> entries_;
};

// The first relationship of `type`, if any.
const Relationship* FindRelationship(const std::vector<Relationship>& relationships,
                                     std::string_view type);

// The local name of an element or attribute called `qualified`: what follows
// the first ':', or all of it. A name that follows a prefix ends where
// `qualified` ends (its data() is a C string).
inline std::string_view LocalNameOf(const char* qualified) {
  // Most attributes of a shape sheet are called by one letter (N, V, F, U).
  if (qualified[0] != '\0' && qualified[0] != ':' && qualified[1] == '\0') return {qualified, 1};
  const char* at = qualified;
  while (*at != '\0' && *at != ':') ++at;
  if (*at == '\0') return {qualified, static_cast<std::size_t>(at - qualified)};
  return at + 1;
}

// The element's name without its namespace prefix.
inline std::string_view LocalName(const pugi::xml_node& node) { return LocalNameOf(node.name()); }
inline std::string_view LocalName(const pugi::xml_attribute& attribute) {
  return LocalNameOf(attribute.name());
}

// The element's attribute `name` (prefix ignored), or an empty attribute.
pugi::xml_attribute AttributeNamed(const pugi::xml_node& node, std::string_view name);
// Whether the C string `text` is `word`.
inline bool CStringIs(const char* text, std::string_view word) {
  for (const char c : word) {
    if (*text != c) return false;  // the end of the text too, as no c is '\0'
    ++text;
  }
  return *text == '\0';
}

// Whether LocalName of an element or attribute called `qualified` is `name`,
// a local name (no ':' in it).
inline bool LocalNameIs(const char* qualified, std::string_view name) {
  // One pass, with no call per name: the names compared are a few letters long
  // and a drawing has millions of them. Most names have no prefix, so the
  // name is compared from the start first; `name` holds no ':', so the
  // characters that match it hold none either, and the prefix's ':' can only
  // come where they end.
  std::size_t at = 0;
  while (at < name.size() && qualified[at] == name[at]) ++at;
  if (at == name.size() && qualified[at] == '\0') return true;
  while (qualified[at] != '\0' && qualified[at] != ':') ++at;
  if (qualified[at] != ':') return false;
  return CStringIs(qualified + at + 1, name);
}

}  // namespace crg::import
