#include "import/drawing/shape_catalogue.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "import/drawing/drawing.h"

namespace crg::import {
namespace {

// How a family decides: one kind for all its shapes, or by the words of the
// shape's own name (a library that mixes devices with other symbols).
enum class Decides : std::uint8_t { Kind, ByWords };

struct Family {
  std::string_view key;  // stencils: dotted ("mxgraph.cisco.routers"); pictures: a folder path
  Decides decides;
  ShapeKind kind;        // for Decides::Kind
};

constexpr Family Is(std::string_view key, ShapeKind kind) { return {key, Decides::Kind, kind}; }
constexpr Family ByWords(std::string_view key) {
  return {key, Decides::ByWords, ShapeKind::Unknown};
}

using enum ShapeKind;

// The catalogue of shape families. The longest key that a stencil's name (or
// a picture's address) starts with decides, so an exception inside a family
// is one more line below it. A family that is not here is Unknown: not
// counted, and the explanation says so.
constexpr auto kFamilies = std::to_array<Family>({
    // Rack elevations: cabinets, units, shelves, patch panels, PDUs.
    Is("mxgraph.rack", Equipment),
    Is("mxgraph.rackGeneral", Equipment),
    // Cisco's classic icons, by category: devices, but for clouds,
    // buildings and people.
    Is("mxgraph.cisco", Equipment),
    Is("mxgraph.cisco.routers", Equipment),
    Is("mxgraph.cisco.switches", Equipment),
    Is("mxgraph.cisco.servers", Equipment),
    Is("mxgraph.cisco.security", Equipment),
    Is("mxgraph.cisco.wireless", Equipment),
    Is("mxgraph.cisco.hubs_and_gateways", Equipment),
    Is("mxgraph.cisco.modems_and_phones", Equipment),
    Is("mxgraph.cisco.computers_and_peripherals", Equipment),
    Is("mxgraph.cisco.storage", Equipment),
    Is("mxgraph.cisco.storage.cloud", Place),
    Is("mxgraph.cisco.directors", Equipment),
    Is("mxgraph.cisco.controllers_and_modules", Equipment),
    Is("mxgraph.cisco.buildings", Place),
    Is("mxgraph.cisco.people", Person),
    // Cisco's 2019 icons: devices, but for their frames and indicators.
    Is("mxgraph.cisco19", Equipment),
    Is("mxgraph.cisco19.wifi_indicator", Decoration),
    Is("mxgraph.cisco19.cloud", Place),
    Is("mxgraph.cisco19.building", Place),
    Is("mxgraph.cisco19.user", Person),
    Is("mxgraph.cisco19.users", Person),
    Is("mxgraph.cisco19.person", Person),
    ByWords("mxgraph.cisco_safe"),
    // The general network icons.
    Is("mxgraph.networks", Equipment),
    Is("mxgraph.networks.cloud", Place),
    Is("mxgraph.networks.globe", Place),
    Is("mxgraph.networks.business_center", Place),
    Is("mxgraph.networks.community", Place),
    Is("mxgraph.networks.bus", Connection),
    Is("mxgraph.networks.comm_link", Connection),
    Is("mxgraph.networks.user_male", Person),
    Is("mxgraph.networks.user_female", Person),
    Is("mxgraph.networks.users", Person),
    Is("mxgraph.networks.virtual_server", Software),
    Is("mxgraph.networks.virtual_pc", Software),
    Is("mxgraph.networks2", Equipment),
    Is("mxgraph.networks2.cloud", Place),
    Is("mxgraph.networks2.internet", Place),
    Is("mxgraph.networks2.globe", Place),
    Is("mxgraph.networks2.lan", Connection),
    Is("mxgraph.networks2.antenna", Connection),
    Is("mxgraph.networks2.user_male", Person),
    Is("mxgraph.networks2.user_female", Person),
    Is("mxgraph.networks2.users", Person),
    Is("mxgraph.networks2.virtual_server", Software),
    // Office devices; the rest of the office library is not equipment.
    Is("mxgraph.office.devices", Equipment),
    Is("mxgraph.office.servers", Equipment),
    Is("mxgraph.office.users", Person),
    Is("mxgraph.office.clouds", Place),
    // Libraries that mix hosts, servers, firewalls and switches with
    // software, services and people.
    ByWords("mxgraph.citrix"),
    Is("mxgraph.citrix.users", Person),
    ByWords("mxgraph.veeam"),
    ByWords("mxgraph.veeam2"),
    ByWords("mxgraph.vvd"),
    Is("mxgraph.vvd.ethernet_port", Connection),
    Is("mxgraph.vvd.disk", Equipment),
    ByWords("mxgraph.mscae.enterprise"),
    // Cloud services and their frames.
    Is("mxgraph.aws3", Software),
    Is("mxgraph.aws4", Software),
    Is("mxgraph.aws4.group", Frame),
    Is("mxgraph.aws4.groupCenter", Frame),
    Is("mxgraph.aws4.internet", Place),
    Is("mxgraph.aws4.users", Person),
    Is("mxgraph.aws4.user", Person),
    Is("mxgraph.azure", Software),
    Is("mxgraph.mscae", Software),
    Is("mxgraph.gcp", Software),
    Is("mxgraph.gcp2", Software),
    Is("mxgraph.alibaba_cloud", Software),
    Is("mxgraph.ibm", Software),
    Is("mxgraph.kubernetes", Software),
    // People, logos, arrows, plans and the like.
    Is("mxgraph.c4.person", Person),
    Is("mxgraph.c4.person2", Person),
    Is("mxgraph.webicons", Decoration),
    Is("mxgraph.weblogos", Decoration),
    Is("mxgraph.signs", Decoration),
    Is("mxgraph.arrows", Decoration),
    Is("mxgraph.arrows2", Decoration),
    Is("mxgraph.floorplan", Decoration),
    Is("mxgraph.ios", Decoration),
    Is("mxgraph.ios7", Decoration),
    Is("mxgraph.basic", Decoration),
    Is("mxgraph.flowchart", Decoration),
    Is("mxgraph.infographic", Decoration),
    // The editor's picture libraries.
    Is("img/lib/clip_art/networking", Equipment),
    Is("img/lib/clip_art/computers", Equipment),
    Is("img/lib/clip_art/telecommunication", Equipment),
    Is("img/lib/clip_art/people", Person),
    Is("img/lib/clip_art", Decoration),
    Is("img/lib/allied_telesis", Equipment),
    Is("img/lib/mscae", Software),
    Is("img/lib/azure2", Software),
    Is("img/lib/ibm", Software),
    Is("img/lib/active_directory", Software),
});

// Words of a shape's own name that make it a place, software or equipment in
// a family decided by words, and in pictures from other addresses. Software
// is looked for first: a "virtual server" is no server.
constexpr auto kPlaceWords = std::to_array<std::string_view>(
    {"cloud", "internet", "globe", "building", "buildings", "www", "wan", "isp", "world"});
constexpr auto kSoftwareWords = std::to_array<std::string_view>(
    {"virtual", "vm", "vcenter", "vsphere", "container", "docker", "service", "services",
     "software", "application", "app", "wireguard", "vpn"});
constexpr auto kConnectionWords = std::to_array<std::string_view>(
    {"pipe", "link", "ethernet", "ring", "bus", "cable", "line", "connector", "port"});
// Words of a plain shape's label that name a network of others (a
// provider's, a carrier's, a content network) or a party outside, where no
// word of the label names a device ("Network switch" is a switch).
constexpr auto kNetworkWords = std::to_array<std::string_view>(
    {"network", "networks", "cdn", "provider", "carrier", "operator", "party", "customer",
     "customers", "transit", "peering", "backbone"});
constexpr auto kSegmentWords =
    std::to_array<std::string_view>({"subnet", "vlan", "vpc", "zone", "segment", "dmz"});
constexpr auto kPeopleWords =
    std::to_array<std::string_view>({"user", "users", "person", "people", "man", "woman"});
constexpr auto kEquipmentWords = std::to_array<std::string_view>(
    {"router", "switch", "server", "firewall", "hub", "gateway", "modem", "pc", "desktop",
     "laptop", "workstation", "computer", "notebook", "printer", "scanner", "phone",
     "telephone", "smartphone", "mobile", "tablet", "ap", "access", "wireless", "wifi", "nas",
     "san", "storage", "disk", "ups", "pdu", "rack", "cabinet", "patch", "appliance", "host",
     "esx", "esxi", "hypervisor", "camera", "monitor", "balancer", "controller", "mainframe",
     "terminal", "repeater", "bridge", "nvr", "dvr", "tape", "library", "chassis", "blade",
     "proxy", "sensor", "console", "kvm", "ont", "onu"});

// Port symbols: a port's role alone, or an interface's name, that is one of
// these prefixes followed by its number ("enp3s0", "ge-0/0/1", "Gi0/1").
constexpr auto kPortNames = std::to_array<std::string_view>(
    {"wan", "lan", "ipmi", "idrac", "ilo", "bmc", "mgmt", "oob", "sfp", "uplink", "console"});
constexpr auto kPortPrefixes = std::to_array<std::string_view>(
    {"eth",  "en",   "eno",  "ens",   "enp",  "enx",  "wlan", "wlp",  "wan",   "lan",
     "int",  "port", "ipmi", "mgmt",  "igb",  "ix",   "em",   "re",   "vtnet", "bond",
     "br",   "vmbr", "lagg", "sfp",   "xe",   "ge",   "et",   "te",   "gi",    "fa",
     "fe",   "nic",  "dmz",  "ha",    "gigabitethernet", "fastethernet",
     "tengigabitethernet", "ethernet"});
// The first letters of the names and prefixes above, one bit each.
constexpr std::uint32_t kPortFirstLetters = [] {
  std::uint32_t letters = 0;
  for (const std::string_view name : kPortNames) letters |= 1U << (name.front() - 'a');
  for (const std::string_view prefix : kPortPrefixes) letters |= 1U << (prefix.front() - 'a');
  return letters;
}();
constexpr std::size_t kLongestPortName = [] {
  std::size_t longest = 0;
  for (const std::string_view name : kPortNames) longest = std::max(longest, name.size());
  return longest;
}();
// The words of a rack's title; "12U" and "42u" name one too.
constexpr auto kRackWords = std::to_array<std::string_view>({"rack", "cabinet", "enclosure"});

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         (static_cast<unsigned char>(c) >= 0x80);
}

// The words of a name, in lower case: runs of letters and digits, a change
// from lower to upper case starting a word too ("WirelessRouter").
std::vector<std::string> WordsOf(std::string_view name) {
  std::vector<std::string> words;
  std::string word;
  char before = 0;
  for (const char c : name) {
    const bool inWord = IsLetterOrDigit(c);
    const bool camel = c >= 'A' && c <= 'Z' && before >= 'a' && before <= 'z';
    if ((!inWord || camel) && !word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
    if (inWord) word += Lower(c);
    before = c;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

template <std::size_t N>
const std::string* FirstWordIn(const std::vector<std::string>& words,
                               const std::array<std::string_view, N>& list) {
  for (const std::string& word : words) {
    if (std::ranges::find(list, word) != list.end()) return &word;
  }
  return nullptr;
}

// The kind that the words of a name say, with the word that says it.
FamilyDecision DecideByWords(std::string_view name, std::string_view prefix) {
  const std::vector<std::string> words = WordsOf(name);
  const auto decided = [&](ShapeKind kind, const std::string* word) {
    return FamilyDecision{kind, std::string(prefix) + *word};
  };
  if (const std::string* word = FirstWordIn(words, kSoftwareWords)) return decided(Software, word);
  if (const std::string* word = FirstWordIn(words, kPlaceWords)) return decided(Place, word);
  if (const std::string* word = FirstWordIn(words, kPeopleWords)) return decided(Person, word);
  if (const std::string* word = FirstWordIn(words, kEquipmentWords)) {
    return decided(Equipment, word);
  }
  if (const std::string* word = FirstWordIn(words, kConnectionWords)) {
    return decided(Connection, word);
  }
  return {Unknown, ""};
}

const Family* FindFamily(std::string_view key) {
  const auto found = std::ranges::find(kFamilies, key, &Family::key);
  return found == kFamilies.end() ? nullptr : &*found;
}

// The longest family that `name` starts with, cut at `separator`.
const Family* LongestFamily(std::string_view name, char separator) {
  std::string_view key = name;
  for (;;) {
    if (const Family* family = FindFamily(key)) return family;
    const std::size_t cut = key.rfind(separator);
    if (cut == std::string_view::npos || cut == 0) return nullptr;
    key = key.substr(0, cut);
  }
}

FamilyDecision Decided(const Family& family, std::string_view ownName) {
  if (family.decides == Decides::Kind) return {family.kind, std::string(family.key)};
  return DecideByWords(ownName, std::string(family.key) + ", words: ");
}

std::string_view FileNameOf(std::string_view address) {
  address = address.substr(0, address.find_first_of("?#"));
  const std::size_t slash = address.rfind('/');
  return slash == std::string_view::npos ? address : address.substr(slash + 1);
}

std::string_view WithoutExtension(std::string_view file) {
  const std::size_t dot = file.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot);
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// "Router_128x128" without "_128x128"; "icon-128" without "-128".
std::string_view WithoutSizeSuffix(std::string_view stem) {
  const std::size_t cut = stem.find_last_of("_-");
  if (cut == std::string_view::npos || cut == 0) return stem;
  const std::string_view suffix = stem.substr(cut + 1);
  const std::size_t x = suffix.find('x');
  const bool size = x == std::string_view::npos
                        ? AllDigits(suffix)
                        : AllDigits(suffix.substr(0, x)) && AllDigits(suffix.substr(x + 1));
  return size ? stem.substr(0, cut) : stem;
}

}  // namespace

std::string_view KindName(ShapeKind kind) {
  switch (kind) {
    case Equipment:
      return "equipment";
    case Place:
      return "place";
    case Person:
      return "person";
    case Connection:
      return "connection";
    case Decoration:
      return "decoration";
    case Frame:
      return "frame";
    case Software:
      return "software";
    case Unknown:
      break;
  }
  return "unknown";
}

FamilyDecision StencilFamily(std::string_view stencil) {
  const Family* family = LongestFamily(stencil, '.');
  if (family == nullptr) return {Unknown, ""};
  const std::size_t dot = stencil.rfind('.');
  return Decided(*family, stencil.substr(dot == std::string_view::npos ? 0 : dot + 1));
}

VendorPicture VendorPictureOf(std::string_view address) {
  if (!address.starts_with("http://") && !address.starts_with("https://")) return {};
  const std::size_t libs = address.rfind("/libs/");
  if (libs == std::string_view::npos) return {};
  const std::string_view rest = address.substr(libs + 6);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash == 0) return {};
  const std::string_view model = WithoutExtension(FileNameOf(rest.substr(slash + 1)));
  if (model.empty()) return {};
  return {std::string(rest.substr(0, slash)), std::string(model)};
}

FamilyDecision PictureFamily(std::string_view address) {
  if (address.starts_with("data:")) {
    // An embedded photo shows a device; an embedded vector picture is an
    // icon or a logo.
    const bool photo = address.starts_with("data:image/png") ||
                       address.starts_with("data:image/jpeg") ||
                       address.starts_with("data:image/jpg") ||
                       address.starts_with("data:image/webp");
    return photo ? FamilyDecision{Equipment, "embedded photo"}
                 : FamilyDecision{Decoration, "embedded vector picture"};
  }
  const std::string_view file = WithoutExtension(FileNameOf(address));
  if (const Family* family = LongestFamily(address, '/')) {
    FamilyDecision decision = Decided(*family, file);
    // A cloud drawn by a library of devices is still a cloud.
    if (decision.kind == Equipment) {
      FamilyDecision words = DecideByWords(file, std::string(family->key) + ", words: ");
      if (words.kind == Place || words.kind == Person) return words;
    }
    return decision;
  }
  const VendorPicture vendor = VendorPictureOf(address);
  if (!vendor.maker.empty()) {
    FamilyDecision words = DecideByWords(file, "vendor library, words: ");
    if (words.kind == Place || words.kind == Person || words.kind == Software) return words;
    return {Equipment, "vendor library"};
  }
  return DecideByWords(file, "picture, words: ");
}

FamilyDecision WordsFamily(std::string_view name) { return DecideByWords(name, "words: "); }

namespace {

// Whether the text holds a network address with its prefix length
// ("172.18.4.0/24"), as the label of a network segment does.
bool HoldsAddressWithPrefix(std::string_view text) {
  std::size_t at = 0;
  while ((at = text.find('/', at)) != std::string_view::npos) {
    std::size_t start = at;
    int dots = 0;
    while (start > 0 && ((text[start - 1] >= '0' && text[start - 1] <= '9') || text[start - 1] == '.')) {
      dots += text[start - 1] == '.';
      --start;
    }
    const bool prefix = at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9';
    if (dots == 3 && prefix) return true;
    ++at;
  }
  return false;
}

// Whether the words name an autonomous system and nothing that holds a
// number besides ("PTN AS 65000", "AS65000", "Transit ASN 174"): a network
// drawn as a box, where no word names a device.
bool NamesAnAs(const std::vector<std::string>& words) {
  bool as = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if ((word == "as" || word == "asn") && i + 1 < words.size() && AllDigits(words[i + 1])) {
      as = true;
      ++i;
    } else if (word.size() > 2 && word.starts_with("as") && AllDigits(word.substr(2))) {
      as = true;
    } else if (std::ranges::any_of(word, [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
  }
  return as && FirstWordIn(words, kEquipmentWords) == nullptr;
}

// The decision for a label that starts with a host name: a device, whatever
// it serves ("PE90KKY01 ... Internet/NAT"), unless the host name's letters
// name a place or software ("ISP1", "vm01"). Nothing for any other label, and
// for an autonomous system's number ("AS65001").
std::optional<FamilyDecision> HostNameDecision(std::string_view label) {
  const std::string_view first = LeadingHostName(label);
  if (first.empty()) return std::nullopt;
  std::vector<std::string> runs(1);
  for (const char c : first) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      runs.back() += Lower(c);
    } else if (!runs.back().empty()) {
      runs.emplace_back();
    }
  }
  if (runs.size() <= 2 && (runs[0] == "as" || runs[0] == "asn") && runs.back().empty()) {
    return std::nullopt;
  }
  if (const std::string* run = FirstWordIn(runs, kPlaceWords)) {
    return FamilyDecision{Place, "plain shape, words: " + *run};
  }
  if (const std::string* run = FirstWordIn(runs, kSoftwareWords)) {
    return FamilyDecision{Software, "plain shape, words: " + *run};
  }
  return FamilyDecision{Equipment, "plain shape named by a host name"};
}

}  // namespace

FamilyDecision PlainLabelFamily(std::string_view label) {
  if (std::optional<FamilyDecision> named = HostNameDecision(label)) return *named;
  const std::vector<std::string> words = WordsOf(label);
  // "ISP router", "Internet modem": a device at a place is a device.
  if (const std::string* word = FirstWordIn(words, kPlaceWords)) {
    if (const std::string* device = FirstWordIn(words, kEquipmentWords)) {
      return {Equipment, "plain shape, words: " + *device};
    }
    return {Place, "plain shape, words: " + *word};
  }
  if (const std::string* word = FirstWordIn(words, kSoftwareWords)) {
    return {Software, "plain shape, words: " + *word};
  }
  if (FirstWordIn(words, kEquipmentWords) == nullptr) {
    if (const std::string* word = FirstWordIn(words, kNetworkWords)) {
      return {Place, "plain shape, a network of others: " + *word};
    }
  }
  if (NamesAnAs(words)) return {Place, "plain shape, an autonomous system"};
  if (const std::string* word = FirstWordIn(words, kSegmentWords)) {
    if (HoldsAddressWithPrefix(label)) {
      return {Place, "plain shape, a network segment: " + *word + " and an address/prefix"};
    }
  }
  return {Equipment, "plain shape joined by lines"};
}

bool NamesAPort(std::string_view label) {
  constexpr std::size_t kLongest = 24;
  while (!label.empty() && (label.front() == ' ' || label.front() == '\t')) label.remove_prefix(1);
  while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.remove_suffix(1);
  if (label.empty() || label.size() > kLongest) return false;
  // Most labels are known to name no port by their first letter (that no
  // name or prefix starts with) or their last character (only a role ends in
  // a letter).
  const char first = Lower(label.front());
  const char last = label.back();
  if (first < 'a' || first > 'z' || (kPortFirstLetters & (1U << (first - 'a'))) == 0 ||
      (!(last >= '0' && last <= '9') && label.size() > kLongestPortName)) {
    return false;
  }
  std::string lower;
  for (const char c : label) lower += Lower(c);
  if (std::ranges::find(kPortNames, lower) != kPortNames.end()) return true;
  std::size_t letters = 0;
  while (letters < lower.size() && lower[letters] >= 'a' && lower[letters] <= 'z') ++letters;
  if (std::ranges::find(kPortPrefixes, std::string_view(lower).substr(0, letters)) ==
      kPortPrefixes.end()) {
    return false;
  }
  std::string_view number = std::string_view(lower).substr(letters);
  // "LAN 1", "Port 2": a blank after a prefix of three letters or more.
  constexpr std::size_t kSpacedPrefix = 3;
  if (!number.empty() && (number.front() == '-' || number.front() == '+' ||
                          (number.front() == ' ' && letters >= kSpacedPrefix))) {
    number.remove_prefix(1);
  }
  if (number.empty() || number.front() < '0' || number.front() > '9') return false;
  return std::ranges::all_of(number, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '/' || c == '.' ||
           c == ':' || c == '-';
  });
}

bool NamesARack(std::string_view label) {
  for (const std::string& word : WordsOf(label)) {
    if (std::ranges::find(kRackWords, word) != kRackWords.end()) return true;
    const bool units = word.size() >= 2 && word.size() <= 3 && word.back() == 'u' &&
                       std::all_of(word.begin(), word.end() - 1,
                                   [](char c) { return c >= '0' && c <= '9'; });
    if (units) return true;
  }
  return false;
}

std::string PictureName(std::string_view address) {
  if (address.starts_with("data:")) return "";
  return std::string(WithoutSizeSuffix(WithoutExtension(FileNameOf(address))));
}

}  // namespace crg::import
