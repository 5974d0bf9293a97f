// A measuring floor for the benchmark inputs, not a second implementation of
// the program: the least work that writes the batch front end's report of the
// projects bench/make_project.py makes and cli_bench writes as drawings. It
// parses with the libraries the program uses (the .grl fast tokenizer;
// libdeflate and pugixml for a compressed diagrams.net file; libzip and pugixml
// for a Visio file), makes one record per unit straight from the parse (no project
// model, no automation layer), cuts the copy numbers off the names, merges
// identical configurations, writes the report and syncs it.
//
// It does only what those inputs need: the fields are the four texts and the
// quantity, names are cut only of a trailing "-digits", a drawing's pages are
// the top page and the pages its shapes link to. Anything else in an input
// (a number for a text, a value the report would quote, a page link that
// leads nowhere) ends it with a message rather than a wrong report.
// cli_bench's BM_FloorCheck (and the FloorWritesTheBatchReport test) compares
// its report with the batch front end's, byte for byte.
//
//   lean_pipeline PROJECT REPORT
#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <pugixml.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "import/file_input.h"
#include "import/grl/grl_json_tokenizer.h"

namespace {

using Text = std::uint32_t;  // a distinct text, by its number
using Index = std::int32_t;  // a record, from 0; -1 for none

[[noreturn]] void Refuse(const std::string& what) {
  throw std::runtime_error("the floor does not cover this input: " + what);
}

// Every distinct text once.
class Texts {
 public:
  Texts() { Intern(""); }
  Text Intern(std::string_view text) {
    if (const auto known = numbers_.find(text); known != numbers_.end()) return known->second;
    const auto entry = numbers_.emplace(std::string(text), static_cast<Text>(views_.size())).first;
    views_.push_back(entry->first);
    return entry->second;
  }
  std::string_view operator[](Text text) const { return views_[text]; }
  std::size_t size() const { return views_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>()(text);
    }
  };
  std::unordered_map<std::string, Text, Hash, std::equal_to<>> numbers_;
  std::vector<std::string_view> views_;
};

struct Record {
  Text name;
  Text manufacturer;
  Text vendor;
  Text model;
  Index firstChild = -1;
  Index lastChild = -1;
  Index nextSibling = -1;
};

// What a parse gives for one node.
struct Node {
  Text name = 0;
  Text manufacturer = 0;
  Text vendor = 0;
  Text model = 0;
  int quantity = 1;
};

int QuantityOf(std::string_view text) {
  if (text.empty()) return 1;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > 32767) {
    Refuse("the quantity \"" + std::string(text) + "\"");
  }
  return value;
}

// Takes `value` into the node where `field` names one of its values (the
// model's field is named `modelField` in the format at hand); false for any
// other field.
bool TakeValue(Node& node, std::string_view field, std::string_view modelField,
               std::string_view value, Texts& texts) {
  if (field == "Quantity") {
    node.quantity = QuantityOf(value);
  } else if (field == "Manufacturer") {
    node.manufacturer = texts.Intern(value);
  } else if (field == "Vendor") {
    node.vendor = texts.Intern(value);
  } else if (field == modelField) {
    node.model = texts.Intern(value);
  } else {
    return false;
  }
  return true;
}

struct Table {
  Texts texts;
  std::vector<Record> records;
  std::vector<Index> topLevel;

  // The node's units as records under `parent` (-1 for the top level); returns
  // the last, which holds the node's components.
  Index Add(const Node& node, Index parent) {
    Index last = -1;
    for (int copy = 0; copy < node.quantity; ++copy) {
      last = static_cast<Index>(records.size());
      records.push_back({node.name, node.manufacturer, node.vendor, node.model});
      if (parent < 0) {
        topLevel.push_back(last);
      } else {
        Record& up = records[parent];
        if (up.lastChild < 0) {
          up.firstChild = last;
        } else {
          records[up.lastChild].nextSibling = last;
        }
        up.lastChild = last;
      }
    }
    return last;
  }
};

// ---- .grl: the tokenizer's events, one node object after another.

class GrlEvents {
 public:
  explicit GrlEvents(Table& table) : table_(table) {}

  bool start_object(std::size_t) {
    const Place place = Here();
    if (place == Place::kNodes) {
      nodes_.push_back({});
      Enter(Place::kNode);
    } else if (place == Place::kNode && key_ == "values") {
      Enter(Place::kValues);
    } else if (place == Place::kNode && key_ == "components") {
      parents_.push_back(NodeUnits());
      Enter(Place::kComponents);
    } else if ((place == Place::kRoot && key_ == "diagram") || place == Place::kStart) {
      Enter(place == Place::kStart ? Place::kRoot : Place::kDiagram);
    } else {
      Refuse("an object under \"" + key_ + "\"");
    }
    return true;
  }
  bool end_object() {
    const Place place = Here();
    places_.pop_back();
    if (place == Place::kNode) {
      if (!nodes_.back().made) NodeUnits();
      nodes_.pop_back();
    } else if (place == Place::kComponents) {
      parents_.pop_back();
    }
    return true;
  }
  bool start_array(std::size_t) {
    const Place place = Here();
    if ((place != Place::kDiagram && place != Place::kComponents) || key_ != "nodes") {
      Refuse("an array under \"" + key_ + "\"");
    }
    Enter(Place::kNodes);
    return true;
  }
  bool end_array() {
    places_.pop_back();
    return true;
  }
  bool key(std::string& key) {
    key_ = key;
    return true;
  }
  bool string(std::string& value) {
    const Place place = Here();
    if (place == Place::kNode && key_ == "name") {
      nodes_.back().node.name = table_.texts.Intern(value);
    } else if (place == Place::kValues) {
      TakeValue(nodes_.back().node, key_, "Model/Feature", value, table_.texts);
    } else if (place != Place::kRoot || key_ != "format") {
      Refuse("the text of \"" + key_ + "\"");
    }
    return true;
  }
  bool number_unsigned(std::uint64_t) {
    if (Here() != Place::kRoot || key_ != "version") Refuse("the number of \"" + key_ + "\"");
    return true;
  }
  bool number_integer(std::int64_t) { return Unexpected("number"); }
  bool number_float(double, const std::string&) { return Unexpected("number"); }
  bool boolean(bool) { return Unexpected("truth value"); }
  bool null() { return Unexpected("null"); }

 private:
  enum class Place { kStart, kRoot, kDiagram, kNodes, kNode, kValues, kComponents };
  struct OpenNode {
    Node node;
    bool made = false;  // its records
  };

  Place Here() const { return places_.empty() ? Place::kStart : places_.back(); }
  void Enter(Place place) { places_.push_back(place); }
  bool Unexpected(const char* what) { Refuse(std::string("a ") + what + " at \"" + key_ + "\""); }

  // The open node's records; returns the last unit.
  Index NodeUnits() {
    OpenNode& open = nodes_.back();
    open.made = true;
    return table_.Add(open.node, parents_.empty() ? -1 : parents_.back());
  }

  Table& table_;
  std::vector<Place> places_;
  std::vector<OpenNode> nodes_;
  std::vector<Index> parents_;  // the last unit of each node whose components are open
  std::string key_;
};

void ReadGrl(const std::string& path, Table& table) {
  crg::import::ProjectFile file(path);
  GrlEvents events(table);
  if (!crg::import::grl::TokenizeJson(file, events)) Refuse("the JSON of " + path);
}

// ---- Drawings: pages that shapes link to, read after the page that links.

struct PageLink {
  Index parent;  // the last unit of the shape that links to the page
  std::string page;
};

pugi::xml_document ParseXml(std::string& text, const std::string& what) {
  pugi::xml_document document;
  if (!document.load_buffer_inplace(text.data(), text.size(),
                                    pugi::parse_minimal | pugi::parse_escapes)) {
    Refuse("the XML of " + what);
  }
  return document;
}

// ---- Compressed diagrams.net: base64 of raw deflate of %-escaped XML.

std::string Unbase64(std::string_view text) {
  static const auto kValues = [] {
    std::array<signed char, 256> values{};
    values.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return values;
  }();
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    const int value = kValues[static_cast<unsigned char>(c)];
    if (value < 0) continue;  // padding
    group = group << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(group >> bits & 0xFF);
    }
  }
  return out;
}

// Unpacked whole by libdeflate into room kept from page to page, doubled
// while short.
std::string_view Inflate(const std::string& packed) {
  static libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
  static std::string room(std::size_t{1} << 20, '\0');
  if (decompressor == nullptr) Refuse("libdeflate");
  for (;;) {
    std::size_t size = 0;
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        decompressor, packed.data(), packed.size(), room.data(), room.size(), nullptr, &size);
    if (result == LIBDEFLATE_SUCCESS) return std::string_view(room).substr(0, size);
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE) Refuse("a page's deflate stream");
    room.resize(room.size() * 2);
  }
}

std::string Unescaped(std::string_view text) {
  const auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(hex(text[i + 1]) << 4 | hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void ReadDrawioPage(const pugi::xml_node& diagram, Index parent, Table& table,
                    std::deque<PageLink>& links) {
  std::string xml = Unescaped(Inflate(Unbase64(diagram.child_value())));
  const pugi::xml_document page = ParseXml(xml, "a page");
  std::unordered_map<std::string_view, Index> cells;  // a container's id, its last unit
  for (const pugi::xml_node& cell : page.first_child().child("root").children()) {
    const std::string_view kind = cell.name();
    if (kind != "object" && kind != "UserObject") continue;
    Node node;
    std::string_view id;
    std::string_view link;
    for (const pugi::xml_attribute& attribute : cell.attributes()) {
      const std::string_view name = attribute.name();
      if (name == "id") {
        id = attribute.value();
      } else if (name == "label") {
        node.name = table.texts.Intern(attribute.value());
      } else if (name == "link") {
        link = attribute.value();
      } else {
        TakeValue(node, name, "Model", attribute.value(), table.texts);
      }
    }
    const std::string_view up = cell.child("mxCell").attribute("parent").value();
    Index under = parent;
    if (up != "1") {
      const auto container = cells.find(up);
      if (container == cells.end()) Refuse("a cell inside \"" + std::string(up) + "\"");
      under = container->second;
    }
    const Index last = table.Add(node, under);
    cells.emplace(id, last);
    constexpr std::string_view kPageLink = "data:page/id,";
    if (link.starts_with(kPageLink)) {
      links.push_back({last, std::string(link.substr(kPageLink.size()))});
    } else if (!link.empty()) {
      Refuse("the link \"" + std::string(link) + "\"");
    }
  }
}

void ReadDrawio(const std::string& path, Table& table) {
  crg::import::ProjectFile file(path);
  std::string bytes = file.ReadAll(std::size_t{1} << 31);
  const pugi::xml_document document = ParseXml(bytes, path);
  std::unordered_map<std::string_view, pugi::xml_node> pages;
  for (const pugi::xml_node& diagram : document.child("mxfile").children("diagram")) {
    pages.emplace(diagram.attribute("id").value(), diagram);
  }
  std::deque<PageLink> links;
  ReadDrawioPage(document.child("mxfile").child("diagram"), -1, table, links);
  for (; !links.empty(); links.pop_front()) {
    const auto page = pages.find(links.front().page);
    if (page == pages.end()) Refuse("the page \"" + links.front().page + "\"");
    ReadDrawioPage(page->second, links.front().parent, table, links);
  }
}

// ---- Visio: the pages in visio/pages, a shape's data in its Property rows.

class Zip {
 public:
  explicit Zip(const std::string& path) {
    int error = 0;
    archive_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive_) Refuse("the package " + path);
  }
  ~Zip() { zip_discard(archive_); }
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;

  std::string Entry(const std::string& name) {
    zip_stat_t stat;
    if (zip_stat(archive_, name.c_str(), 0, &stat) != 0) Refuse("the part " + name);
    std::string bytes(stat.size, '\0');
    zip_file_t* entry = zip_fopen(archive_, name.c_str(), 0);
    if (!entry || zip_fread(entry, bytes.data(), bytes.size()) != static_cast<zip_int64_t>(stat.size)) {
      Refuse("the part " + name);
    }
    zip_fclose(entry);
    return bytes;
  }

 private:
  zip_t* archive_;
};

void ReadShape(const pugi::xml_node& shape, Index parent, Table& table,
               std::deque<PageLink>& links) {
  Node node;
  std::string_view link;
  for (const pugi::xml_node& part : shape.children()) {
    const std::string_view kind = part.name();
    if (kind == "Text") {
      node.name = table.texts.Intern(part.child_value());
    } else if (kind == "Section") {
      const std::string_view section = part.attribute("N").value();
      for (const pugi::xml_node& row : part.children("Row")) {
        const std::string_view name = row.attribute("N").value();
        const char* value = row.child("Cell").attribute("V").value();
        if (section == "Hyperlink") {
          link = value;
        } else {
          TakeValue(node, name, "Model", value, table.texts);
        }
      }
    }
  }
  const Index last = table.Add(node, parent);
  if (!link.empty()) links.push_back({last, std::string(link)});
  for (const pugi::xml_node& inner : shape.child("Shapes").children("Shape")) {
    ReadShape(inner, last, table, links);
  }
}

void ReadVsdx(const std::string& path, Table& table) {
  Zip zip(path);
  std::string list = zip.Entry("visio/pages/pages.xml");
  std::string relations = zip.Entry("visio/pages/_rels/pages.xml.rels");
  const pugi::xml_document pageList = ParseXml(list, "the page list");
  const pugi::xml_document pageRelations = ParseXml(relations, "the page relationships");
  std::unordered_map<std::string_view, std::string_view> targets;  // relationship, part
  for (const pugi::xml_node& relation : pageRelations.child("Relationships").children()) {
    targets.emplace(relation.attribute("Id").value(), relation.attribute("Target").value());
  }
  std::unordered_map<std::string_view, std::string> parts;  // page name, part
  std::string first;
  for (const pugi::xml_node& page : pageList.child("Pages").children("Page")) {
    const auto target = targets.find(page.child("Rel").attribute("r:id").value());
    if (target == targets.end()) Refuse("a page without its part");
    const std::string part = "visio/pages/" + std::string(target->second);
    if (first.empty()) first = part;
    parts.emplace(page.attribute("NameU").value(), part);
  }
  std::deque<PageLink> links{{-1, std::string()}};
  for (; !links.empty(); links.pop_front()) {
    std::string part = first;
    if (links.front().parent >= 0) {
      const auto page = parts.find(links.front().page);
      if (page == parts.end()) Refuse("the page \"" + links.front().page + "\"");
      part = page->second;
    }
    std::string xml = zip.Entry(part);
    const pugi::xml_document page = ParseXml(xml, part);
    for (const pugi::xml_node& shape :
         page.child("PageContents").child("Shapes").children("Shape")) {
      ReadShape(shape, links.front().parent, table, links);
    }
  }
}

// ---- Names: a trailing "-digits" is a copy number.

void CutCopyNumbers(Table& table) {
  std::vector<Text> cut(table.texts.size(), 0);
  std::vector<bool> known(table.texts.size(), false);
  for (Record& record : table.records) {
    if (!known[record.name]) {
      const std::string_view name = table.texts[record.name];
      const std::size_t dash = name.find_last_of('-');
      const bool number = dash != std::string_view::npos && dash > 0 && dash + 1 < name.size() &&
                          name.find_first_not_of("0123456789", dash + 1) == std::string_view::npos;
      cut[record.name] = number ? table.texts.Intern(name.substr(0, dash)) : record.name;
      known[record.name] = true;
    }
    record.name = cut[record.name];
  }
}

// ---- Merging: a configuration is its item and the sorted configurations of
// its children; a record stands for its identical siblings.

struct VectorHash {
  std::size_t operator()(const std::vector<std::uint32_t>& key) const {
    std::uint64_t hash = key.size();
    for (const std::uint32_t value : key) hash = (hash ^ value) * 0x9E3779B97F4A7C15ull;
    return hash ^ hash >> 29;
  }
};

// The configuration of every record; children always come after their parent.
std::vector<std::uint32_t> Configurations(const Table& table) {
  std::unordered_map<std::vector<std::uint32_t>, std::uint32_t, VectorHash> ids;
  std::vector<std::uint32_t> configuration(table.records.size());
  std::vector<std::uint32_t> key;
  const auto idOf = [&ids](const std::vector<std::uint32_t>& wanted) {
    return ids.try_emplace(wanted, static_cast<std::uint32_t>(ids.size())).first->second;
  };
  const Record* previous = nullptr;
  std::uint32_t previousItem = 0;
  for (std::size_t i = table.records.size(); i-- > 0;) {
    const Record& record = table.records[i];
    // Copies of one node lie side by side: their item is found once.
    if (!previous || record.name != previous->name || record.manufacturer != previous->manufacturer ||
        record.vendor != previous->vendor || record.model != previous->model) {
      previousItem = idOf({0, record.name, record.manufacturer, record.vendor, record.model});
    }
    previous = &record;
    key.assign(1, previousItem);
    for (Index child = record.firstChild; child >= 0; child = table.records[child].nextSibling) {
      key.push_back(configuration[child]);
    }
    std::sort(key.begin() + 1, key.end());
    configuration[i] = idOf(key);
  }
  return configuration;
}

// ---- The report, depth first; each kept record with how many identical
// siblings it stands for and how many units the network holds of it there.

class Report {
 public:
  Report(const Table& table, const std::vector<std::uint32_t>& configuration)
      : table_(table), configuration_(configuration), standsFor_(table.records.size(), 0) {
    out_.reserve(1 << 20);
    out_ += "Name,Manufacturer,Vendor,Model/Feature,Configuration Quantity,Total Quantity\r\n";
  }

  std::string Write() {
    Level(table_.topLevel, 1, 1);
    return std::move(out_);
  }

 private:
  void Level(const std::vector<Index>& siblings, int level, int total) {
    // The first of each run of identical siblings stands for the run.
    std::vector<std::pair<std::uint32_t, Index>> sorted;
    sorted.reserve(siblings.size());
    for (const Index sibling : siblings) sorted.emplace_back(configuration_[sibling], sibling);
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0, run = 0; i < sorted.size(); i = run) {
      for (run = i; run < sorted.size() && sorted[run].first == sorted[i].first; ++run) {
      }
      standsFor_[sorted[i].second] = static_cast<int>(run - i);
    }
    std::vector<Index> children;
    for (const Index sibling : siblings) {
      const int count = standsFor_[sibling];
      if (count == 0) continue;
      const Record& record = table_.records[sibling];
      Row(record, level, count, count * total);
      children.clear();
      for (Index child = record.firstChild; child >= 0; child = table_.records[child].nextSibling) {
        children.push_back(child);
      }
      if (!children.empty()) Level(children, level + 1, count * total);
    }
  }

  void Field(Text text) {
    const std::string_view field = table_.texts[text];
    if (field.find_first_of(",\"\r\n") != std::string_view::npos ||
        (!field.empty() && std::string_view("=@+-\t\r").find(field.front()) != std::string_view::npos)) {
      Refuse("the value \"" + std::string(field) + "\"");
    }
    out_ += field;
  }

  void Number(int value) {
    char digits[12];
    out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  }

  void Row(const Record& record, int level, int count, int total) {
    if (total > 32767) Refuse("a total over 32767");
    if (level == 1) out_ += "\r\n";
    out_.append(3 * static_cast<std::size_t>(level), ' ');
    Field(record.name);
    out_ += ',';
    Field(record.manufacturer);
    out_ += ',';
    Field(record.vendor);
    out_ += ',';
    Field(record.model);
    out_ += ',';
    if (level > 1) Number(count);
    out_ += ',';
    Number(total);
    out_ += "\r\n";
  }

  const Table& table_;
  const std::vector<std::uint32_t>& configuration_;
  std::vector<int> standsFor_;  // 0 for a record merged into a sibling
  std::string out_;
};

// Written beside the target, synced, renamed over it.
void WriteSynced(const std::string& path, const std::string& bytes) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  std::string temporary = (folder / ".floor-XXXXXX").string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw std::runtime_error("cannot create a file beside " + path);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) throw std::runtime_error("cannot write " + temporary);
    done += static_cast<std::size_t>(written);
  }
  if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0 || ::close(fd) != 0 ||
      ::rename(temporary.c_str(), path.c_str()) != 0) {
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lean_pipeline PROJECT REPORT\n");
    return 2;
  }
  try {
    const std::string project = argv[1];
    Table table;
    if (project.ends_with(".grl")) {
      ReadGrl(project, table);
    } else if (project.ends_with(".drawio")) {
      ReadDrawio(project, table);
    } else if (project.ends_with(".vsdx")) {
      ReadVsdx(project, table);
    } else {
      Refuse(project);
    }
    CutCopyNumbers(table);
    WriteSynced(argv[2], Report(table, Configurations(table)).Write());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lean_pipeline: %s\n", e.what());
    return 1;
  }
  // The floor leaves its memory to the system, as the batch front end does.
  std::fflush(stdout);
  std::_Exit(0);
}
