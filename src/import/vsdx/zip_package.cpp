#include "import/vsdx/zip_package.h"

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <new>

#include "base/errors.h"
#include "import/drawing/xml_memory.h"
#include "import/file_input.h"

namespace crg::import {
namespace {

std::string SizeText(std::size_t bytes) {
  constexpr std::size_t kMebibyte = std::size_t{1} << 20;
  if (bytes % kMebibyte == 0) return std::to_string(bytes / kMebibyte) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// A part name as the package's URIs write it: %-escapes stand for bytes.
std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex(text[i + 1]);
      const int low = hex(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// `target` relative to the folder of `source` ("" for the package itself),
// with "." and ".." steps resolved; a target that climbs above the package's
// root stays at the root, as URIs do.
std::string ResolvedTarget(std::string_view source, std::string_view target) {
  std::vector<std::string> steps;
  std::string joined;
  if (target.starts_with('/')) {
    joined = std::string(target.substr(1));
  } else {
    const auto slash = source.rfind('/');
    if (slash != std::string_view::npos) joined = std::string(source.substr(0, slash + 1));
    joined += target;
  }
  std::size_t start = 0;
  while (start <= joined.size()) {
    auto end = joined.find('/', start);
    if (end == std::string::npos) end = joined.size();
    const std::string_view step(joined.data() + start, end - start);
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.emplace_back(step);
    }
    start = end + 1;
  }
  std::string resolved;
  for (const std::string& step : steps) {
    if (!resolved.empty()) resolved += '/';
    resolved += step;
  }
  return resolved;
}

// A name as the zip reader compares names without regard to case: ASCII
// letters in lower case, the name ending at a NUL as a C string does.
std::string CaseFolded(std::string_view name) {
  std::string folded(name.substr(0, name.find('\0')));
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

std::string RelationshipsPartOf(std::string_view part) {
  const auto slash = part.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(part) + ".rels";
  return std::string(part.substr(0, slash + 1)) + "_rels/" + std::string(part.substr(slash + 1)) +
         ".rels";
}

// The most bytes that `packed` bytes of deflate can unpack to (a block
// repeats 258 bytes for every two bits), and a little: a part that declares
// more lies about one of its sizes.
constexpr std::uint64_t MostUnpackedFrom(std::uint64_t packed) {
  constexpr std::uint64_t kMostRatio = 1032;
  constexpr std::uint64_t kLittle = 1024;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  return packed > (kMost - kLittle) / kMostRatio ? kMost : packed * kMostRatio + kLittle;
}

}  // namespace

struct ZipPackage::Archive {
  zip_t* zip = nullptr;
  // The zip reader's handle serves one thread at a time.
  std::mutex mutex;
  std::string bytes;  // the zip itself, for input that cannot be read where it lies
  ~Archive() {
    if (zip != nullptr) zip_discard(zip);
  }
};

bool StartsLikeZip(std::string_view head) {
  return head.starts_with(std::string_view("PK\x03\x04", 4)) ||
         head.starts_with(std::string_view("PK\x05\x06", 4));
}

ZipPackage::ZipPackage(const std::string& path, std::size_t partCap, std::size_t packageCap)
    : ZipPackage(*std::make_unique<ProjectFile>(path), partCap, packageCap) {}

ZipPackage::ZipPackage(ProjectFile& file, std::size_t partCap, std::size_t packageCap)
    : path_(file.path()),
      archive_(std::make_unique<Archive>()),
      partCap_(partCap),
      packageCap_(packageCap) {
  const std::string& path = path_;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = nullptr;
  if (file.Seekable()) {
    // The zip reader takes the file over (and closes it), whatever happens.
    std::FILE* handle = file.Release().release();
    source = zip_source_filep_create(handle, 0, -1, &error);
    if (source == nullptr) std::fclose(handle);
  } else {
    archive_->bytes = file.ReadAll(kPackageSizeCap);
    source = zip_source_buffer_create(archive_->bytes.data(), archive_->bytes.size(), 0, &error);
  }
  if (source == nullptr) {
    const std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error("Cannot read project " + Quoted(path) + ": " + reason);
  }
  archive_->zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive_->zip == nullptr) {
    zip_source_free(source);  // closes the file
    const std::string reason = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error("Project " + Quoted(path) + " is not a zip archive (" + reason + ")");
  }
  zip_error_fini(&error);
  const zip_int64_t count = zip_get_num_entries(archive_->zip, 0);
  entries_.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    // The name the zip reader itself would compare (an entry it cannot name is
    // passed over, as its own search does).
    const char* name = zip_get_name(archive_->zip, static_cast<zip_uint64_t>(i), 0);
    if (name != nullptr) entries_.try_emplace(CaseFolded(name), i);
  }
  // The compressed sizes the zip declares are taken as they are only where
  // together they fit in the archive: one that claims more than the archive
  // holds would have the fast decoder set aside and read that much.
  const std::uint64_t archiveSize =
      file.Seekable() ? file.Size() : static_cast<std::uint64_t>(archive_->bytes.size());
  std::uint64_t packedTotal = 0;
  for (zip_int64_t i = 0; i < count && packedTotal <= archiveSize; ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive_->zip, static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_COMP_SIZE) == 0) {
      continue;  // not read by the fast decoder either
    }
    packedTotal += std::min<std::uint64_t>(stat.comp_size, archiveSize + 1);
  }
  packedSizesFit_ = packedTotal <= archiveSize;
}

ZipPackage::~ZipPackage() = default;

void ZipPackage::Fail(std::string_view part, std::string_view problem) const {
  throw Error("Project " + Quoted(path_) + ": part " + Quoted(part) + ": " + std::string(problem));
}

// Zip entries carry part names as the package's URIs write them (%-escapes
// kept), but some writers store the names unescaped: either is found.
std::int64_t ZipPackage::Locate(std::string_view part) const {
  const std::int64_t index = EntryNamed(part);
  if (index >= 0 || part.find('%') == std::string_view::npos) return index;
  return EntryNamed(PercentDecoded(part));
}

// The first entry whose name equals `name` without regard to ASCII case, or -1.
std::int64_t ZipPackage::EntryNamed(std::string_view name) const {
  const auto found = entries_.find(CaseFolded(name));
  return found == entries_.end() ? -1 : found->second;
}

bool ZipPackage::HasPart(std::string_view part) const { return Locate(part) >= 0; }

std::size_t ZipPackage::Room() const { return std::min(partCap_, packageCap_ - unpacked_); }

void ZipPackage::TooLarge(std::string_view part, std::size_t room) const {
  Fail(part, room == partCap_ ? "larger than the limit of " + SizeText(partCap_) + " once unpacked"
                              : "brings the unpacked parts over the limit of " +
                                    SizeText(packageCap_) + " for one package");
}

void ZipPackage::Charge(std::string_view part, std::size_t size) {
  const std::size_t room = Room();
  if (size > room) TooLarge(part, room);
  unpacked_ += size;
}

ZipPackage::PackedPart ZipPackage::ReadPacked(std::string_view part, std::size_t most) const {
  PackedPart packed;
  const std::int64_t index = Locate(part);
  if (index < 0) return packed;
  const std::lock_guard lock(archive_->mutex);
  zip_stat_t stat;
  zip_stat_init(&stat);
  constexpr zip_uint64_t kNeeded =
      ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
  if (zip_stat_index(archive_->zip, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
      (stat.valid & kNeeded) != kNeeded ||
      ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) ||
      (stat.comp_method != ZIP_CM_STORE && stat.comp_method != ZIP_CM_DEFLATE) ||
      stat.size > most || !packedSizesFit_ ||
      (stat.comp_method == ZIP_CM_STORE && stat.comp_size != stat.size) ||
      stat.size > MostUnpackedFrom(stat.comp_size)) {
    return packed;
  }
  zip_file_t* file =
      zip_fopen_index(archive_->zip, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED);
  if (file == nullptr) return packed;
  packed.bytes.resize(static_cast<std::size_t>(stat.comp_size));
  std::size_t got = 0;
  while (got < packed.bytes.size()) {
    const zip_int64_t n = zip_fread(file, packed.bytes.data() + got, packed.bytes.size() - got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  zip_fclose(file);
  if (got != packed.bytes.size()) return PackedPart{};
  packed.usable = true;
  packed.stored = stat.comp_method == ZIP_CM_STORE;
  packed.size = static_cast<std::size_t>(stat.size);
  packed.crc = stat.crc;
  return packed;
}

ZipPackage::Decoder::~Decoder() {
  if (decompressor_ != nullptr) libdeflate_free_decompressor(decompressor_);
}

libdeflate_decompressor* ZipPackage::Decoder::get() {
  if (decompressor_ == nullptr) decompressor_ = libdeflate_alloc_decompressor();
  return decompressor_;
}

// The packed part unpacked into `out` (exactly its size), checked against
// its size and CRC: false where it is not usable or does not match.
bool ZipPackage::UnpackTo(const PackedPart& packed, char* out, Decoder& decoder) {
  if (!packed.usable) return false;
  if (packed.stored) {
    if (packed.bytes.size() != packed.size) return false;
    std::copy(packed.bytes.begin(), packed.bytes.end(), out);
  } else {
    libdeflate_decompressor* const decompressor = decoder.get();
    if (decompressor == nullptr) return false;
    // Without a size to return, the decoder succeeds only where the stream
    // fills exactly the size.
    if (libdeflate_deflate_decompress(decompressor, packed.bytes.data(), packed.bytes.size(), out,
                                      packed.size, nullptr) != LIBDEFLATE_SUCCESS) {
      return false;
    }
  }
  return libdeflate_crc32(0, out, packed.size) == packed.crc;
}

std::optional<std::string_view> ZipPackage::Unpack(const PackedPart& packed, std::string& room,
                                                   Decoder& decoder) {
  if (!packed.usable) return std::nullopt;
  // The room only grows, so that bytes it held before are not cleared again.
  if (room.size() < packed.size) room.resize(packed.size);
  if (!UnpackTo(packed, room.data(), decoder)) return std::nullopt;
  return std::string_view(room.data(), packed.size);
}

std::optional<pugi::xml_document> ZipPackage::ParseXmlApart(const PackedPart& packed,
                                                            Decoder& decoder) {
  if (!packed.usable) return std::nullopt;
  // The bytes are unpacked into memory of the XML parser's, as large as the
  // copy a parse of bytes elsewhere makes (their size and a NUL), so that
  // they count toward the XML memory as that copy would; the document takes
  // them over and frees them.
  //
  // A refusal for the cap is ReadXmlPart's to tell when it reads the part
  // again: none is left behind for a later parse to be told by.
  void* const bytes = pugi::get_memory_allocation_function()(packed.size + 1);
  if (bytes == nullptr) {
    ForgetXmlMemoryRefusal();
    return std::nullopt;
  }
  if (!UnpackTo(packed, static_cast<char*>(bytes), decoder)) {
    pugi::get_memory_deallocation_function()(bytes);
    return std::nullopt;
  }
  std::optional<pugi::xml_document> document(std::in_place);
  if (!document->load_buffer_inplace_own(bytes, packed.size, kXmlParseOptions,
                                         pugi::encoding_utf8)) {
    ForgetXmlMemoryRefusal();
    return std::nullopt;
  }
  return document;
}

std::string ZipPackage::ReadPart(std::string_view part) {
  std::string bytes;
  bytes.resize(ReadPartInto(part, bytes).size());
  return bytes;
}

void ZipPackage::LetGoOfLargeRoom(std::string& room) {
  constexpr std::size_t kMostRoomKept = std::size_t{4} << 20;
  if (room.capacity() > kMostRoomKept) std::string().swap(room);
}

std::string_view ZipPackage::ReadPartInto(std::string_view part, std::string& into) {
  const std::int64_t index = Locate(part);
  if (index < 0) Fail(part, "missing from the package");
  const std::size_t room = Room();
  // Most parts are unpacked by the fast decoder, checked against the size
  // and CRC the zip declares; anything it cannot take (a size or CRC that
  // does not match, a stream it refuses, another method, encryption) is read
  // by the zip reader, which says what is wrong as it always has.
  if (const std::optional<std::string_view> fast = Unpack(ReadPacked(part, room), into, decoder_)) {
    unpacked_ += fast->size();
    return *fast;
  }
  const std::lock_guard lock(archive_->mutex);
  const auto tooLarge = [&] { TooLarge(part, room); };
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_->zip, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
      (stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > room) {
    tooLarge();
  }
  zip_file_t* file = zip_fopen_index(archive_->zip, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) {
    Fail(part, std::string("cannot be unpacked: ") + zip_strerror(archive_->zip));
  }
  // The size the zip declares may lie: the cap holds for the bytes unpacked,
  // and no more than 16 MiB is set aside before they arrive.
  constexpr std::size_t kFirstBlock = std::size_t{16} << 20;
  std::size_t first = std::size_t{1} << 16;
  if ((stat.valid & ZIP_STAT_SIZE) != 0) first = static_cast<std::size_t>(stat.size) + 1;
  std::string bytes;
  bytes.resize(std::min({room + 1, first, kFirstBlock}));
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() > room) break;
      bytes.resize(std::min(room + 1, bytes.size() * 2));
    }
    const zip_int64_t n = zip_fread(file, bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      const std::string reason = zip_error_strerror(zip_file_get_error(file));
      zip_fclose(file);
      Fail(part, "cannot be unpacked: " + reason);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  zip_fclose(file);
  if (got > room) tooLarge();
  bytes.resize(got);
  unpacked_ += got;
  into = std::move(bytes);
  return into;
}

pugi::xml_document ZipPackage::ReadXmlPart(std::string_view part) {
  // Most parts unpack and parse without a fault, into the document's own
  // bytes; any other is read again as ReadPart reads it, and parsed from a
  // copy, so that its message names the place in the bytes as they were.
  if (Locate(part) >= 0) {
    const PackedPart packed = ReadPacked(part, Room());
    if (std::optional<pugi::xml_document> document = ParseXmlApart(packed, decoder_)) {
      unpacked_ += packed.size;
      return std::move(*document);
    }
  }
  pugi::xml_document document = ParseXml(part, ReadPartInto(part, room_));
  LetGoOfLargeRoom(room_);
  return document;
}

pugi::xml_document ZipPackage::ParseXml(std::string_view part, std::string_view bytes) const {
  pugi::xml_document document;
  const pugi::xml_parse_result result =
      document.load_buffer(bytes.data(), bytes.size(), kXmlParseOptions, pugi::encoding_utf8);
  if (IsOverXmlMemoryCap(result)) {
    throw XmlMemoryError("Project " + Quoted(path_) + ": part " + Quoted(part) + ": " +
                         XmlMemoryCapProblem());
  }
  if (result.status == pugi::status_out_of_memory) {
    // As every stage says it: not as a fault of the part.
    throw XmlMemoryError("Out of memory while reading project " + Quoted(path_) + ": part " +
                         Quoted(part));
  }
  if (!result) {
    const TextPlace place = PlaceInText(bytes, static_cast<std::size_t>(result.offset));
    Fail(part, "not well-formed XML at line " + std::to_string(place.line) + ", column " +
                   std::to_string(place.column) + ": " + result.description());
  }
  return document;
}

std::vector<Relationship> ZipPackage::RelationshipsOf(std::string_view part) {
  const std::string relsPart = RelationshipsPartOf(part);
  std::vector<Relationship> relationships;
  if (!HasPart(relsPart)) return relationships;
  const pugi::xml_document document = ReadXmlPart(relsPart);
  const pugi::xml_node root = document.document_element();
  if (LocalName(root) != "Relationships") {
    Fail(relsPart, "the root element is " + Quoted(root.name()) + ", not \"Relationships\"");
  }
  for (const pugi::xml_node element : root.children()) {
    if (element.type() != pugi::node_element || LocalName(element) != "Relationship") continue;
    if (std::string_view(AttributeNamed(element, "TargetMode").value()) == "External") continue;
    const pugi::xml_attribute target = AttributeNamed(element, "Target");
    if (!target) {
      Fail(relsPart,
           "the relationship " + Quoted(AttributeNamed(element, "Id").value()) + " has no Target");
    }
    relationships.push_back({AttributeNamed(element, "Id").value(),
                             AttributeNamed(element, "Type").value(),
                             ResolvedTarget(part, target.value())});
  }
  return relationships;
}

const Relationship* FindRelationship(const std::vector<Relationship>& relationships,
                                     std::string_view type) {
  for (const Relationship& relationship : relationships) {
    if (relationship.type == type) return &relationship;
  }
  return nullptr;
}

pugi::xml_attribute AttributeNamed(const pugi::xml_node& node, std::string_view name) {
  // By first and next rather than a range: each step is a call into the
  // library, and a page asks this millions of times.
  // An attribute's name is never empty: an empty name is the end of the list.
  for (pugi::xml_attribute attribute = node.first_attribute();;
       attribute = attribute.next_attribute()) {
    const char* const qualified = attribute.name();
    if (*qualified == '\0') return {};
    if (LocalNameIs(qualified, name)) return attribute;
  }
}

}  // namespace crg::import
