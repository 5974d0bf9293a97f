// The catalogue of shape families: each kind of stencil and picture that
// drawings are made of, taken to its decision.
#include "import/drawing/shape_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace crg::import {
namespace {

// One shape and the decision expected for it. An Unknown shape has an empty family, since no entry
// decided.
struct FamilyCase {
  const char* shape;  // a stencil's name, or a picture's address ("img/", "data:", "http")
  ShapeKind kind;
  const char* family;  // the entry that decides
};

// GoogleTest finds this function through the namespace of FamilyCase, so it has to stay in the
// same one. Without it a failing case would be shown as raw bytes. The suite below gives its cases
// no names, only numbers, so this output is what tells them apart.
void PrintTo(const FamilyCase& c, std::ostream* out) { *out << c.shape; }

class FamilyTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(FamilyTest, TakesTheShapeToItsDecision) {
  const std::string shape = GetParam().shape;
  // Stencils and pictures have separate lookups, and the prefix of the shape picks one. Everything
  // that does not start with "mxgraph" is treated as a picture's address.
  const FamilyDecision decision =
      shape.starts_with("mxgraph") ? StencilFamily(shape) : PictureFamily(shape);
  // Kinds are compared by their names so that a failure prints words.
  EXPECT_EQ(KindName(decision.kind), KindName(GetParam().kind));
  EXPECT_EQ(decision.family, GetParam().family);
}

using enum ShapeKind;

// The narrowest entry that fits decides: "mxgraph.cisco.storage.cloud" is a Place although
// "mxgraph.cisco.storage" is Equipment, and a shape under "mxgraph.cisco.misc" falls back to
// "mxgraph.cisco". Entries match whole parts between dots, so "mxgraph.racks" does not count as
// "mxgraph.rack". Where a word of the name made the decision, the family says so after "words:". A
// change to an entry's name therefore shows up here even when the kind stays the same.
INSTANTIATE_TEST_SUITE_P(
    Families, FamilyTest,
    ::testing::Values(
        // Equipment, by family, with the exceptions inside a family.
        FamilyCase{"mxgraph.rack.dell.poweredge_r730", Equipment, "mxgraph.rack"},
        FamilyCase{"mxgraph.rackGeneral.container", Equipment, "mxgraph.rackGeneral"},
        FamilyCase{"mxgraph.cisco.routers.router", Equipment, "mxgraph.cisco.routers"},
        FamilyCase{"mxgraph.cisco.misc.cisco_wae-7341", Equipment, "mxgraph.cisco"},
        FamilyCase{"mxgraph.cisco.storage.cloud", Place, "mxgraph.cisco.storage.cloud"},
        FamilyCase{"mxgraph.cisco.storage.fc_storage", Equipment, "mxgraph.cisco.storage"},
        FamilyCase{"mxgraph.cisco.buildings.generic_building", Place, "mxgraph.cisco.buildings"},
        FamilyCase{"mxgraph.cisco.people.standing_man", Person, "mxgraph.cisco.people"},
        FamilyCase{"mxgraph.cisco19.workstation", Equipment, "mxgraph.cisco19"},
        FamilyCase{"mxgraph.cisco19.wifi_indicator", Decoration, "mxgraph.cisco19.wifi_indicator"},
        FamilyCase{"mxgraph.networks.server", Equipment, "mxgraph.networks"},
        FamilyCase{"mxgraph.networks.cloud", Place, "mxgraph.networks.cloud"},
        FamilyCase{"mxgraph.networks.bus", Connection, "mxgraph.networks.bus"},
        FamilyCase{"mxgraph.networks.virtual_server", Software, "mxgraph.networks.virtual_server"},
        FamilyCase{"mxgraph.networks2.lan", Connection, "mxgraph.networks2.lan"},
        FamilyCase{"mxgraph.office.devices.printer", Equipment, "mxgraph.office.devices"},
        FamilyCase{"mxgraph.office.concepts.globe", Unknown, ""},
        // Families decided by the words of the shape's name.
        FamilyCase{"mxgraph.veeam.2d.esx_esxi", Equipment, "mxgraph.veeam, words: esx"},
        FamilyCase{"mxgraph.veeam2.vcenter_server", Software, "mxgraph.veeam2, words: vcenter"},
        FamilyCase{"mxgraph.citrix.xenserver_host", Equipment, "mxgraph.citrix, words: host"},
        FamilyCase{"mxgraph.citrix.users", Person, "mxgraph.citrix.users"},
        FamilyCase{"mxgraph.cisco_safe.architecture.wireless_access_point", Equipment,
                   "mxgraph.cisco_safe, words: wireless"},
        FamilyCase{"mxgraph.vvd.ethernet_port", Connection, "mxgraph.vvd.ethernet_port"},
        // Not equipment: services, frames, people, logos, arrows, plans.
        FamilyCase{"mxgraph.aws4.traditional_server", Software, "mxgraph.aws4"},
        FamilyCase{"mxgraph.aws4.group", Frame, "mxgraph.aws4.group"},
        FamilyCase{"mxgraph.c4.person", Person, "mxgraph.c4.person"},
        FamilyCase{"mxgraph.webicons.apache", Decoration, "mxgraph.webicons"},
        FamilyCase{"mxgraph.arrows2.arrow", Decoration, "mxgraph.arrows2"},
        FamilyCase{"mxgraph.floorplan.room", Decoration, "mxgraph.floorplan"},
        // A family the catalogue does not know, and names that only look
        // like a family.
        FamilyCase{"mxgraph.mockup.containers.browserWindow", Unknown, ""},
        FamilyCase{"mxgraph.racks", Unknown, ""},
        FamilyCase{"mxgraph", Unknown, ""},
        // Pictures: the editor's libraries, vendor libraries, embedded
        // pictures, and other addresses by the words of their file name.
        FamilyCase{"img/lib/clip_art/networking/Router_128x128.png", Equipment,
                   "img/lib/clip_art/networking"},
        FamilyCase{"img/lib/clip_art/networking/Cloud_128x128.png", Place,
                   "img/lib/clip_art/networking, words: cloud"},
        FamilyCase{"img/lib/clip_art/computers/Server_128x128.png", Equipment,
                   "img/lib/clip_art/computers"},
        FamilyCase{"img/lib/clip_art/people/Worker_Man_128x128.png", Person,
                   "img/lib/clip_art/people"},
        FamilyCase{"img/lib/allied_telesis/switch/Switch_24_port_L3.svg", Equipment,
                   "img/lib/allied_telesis"},
        FamilyCase{"img/lib/mscae/VirtualMachineWindows.svg", Software, "img/lib/mscae"},
        FamilyCase{"https://x.org/drawio-libs/libs/arista/DCS-7050QX-32.svg", Equipment,
                   "vendor library"},
        FamilyCase{"data:image/png,iVBORw0KGgo=", Equipment, "embedded photo"},
        FamilyCase{"data:image/svg+xml,PHN2Zy8+", Decoration, "embedded vector picture"},
        FamilyCase{"https://cdn.x.org/128/ic_windows_10_pc-128.png", Equipment,
                   "picture, words: pc"},
        FamilyCase{"https://upload.x.org/2/2e/VMware-vSphere-7.jpg", Unknown, ""},
        FamilyCase{"https://x.org/icons/virtual-router.png", Software, "picture, words: virtual"},
        FamilyCase{"https://static.x.org/png/694755-200.png", Unknown, ""}));

TEST(PictureNameTest, IsTheFileNameWithoutExtensionOrSize) {
  EXPECT_EQ(PictureName("img/lib/clip_art/networking/Router_128x128.png"), "Router");
  // The query after the question mark goes first, then the extension, then the size "-128". The 10
  // in the middle stays, because only a size at the end is cut off.
  EXPECT_EQ(PictureName("https://x.org/128/ic_windows_10_pc-128.png?v=2"), "ic_windows_10_pc");
  EXPECT_EQ(PictureName("img/lib/allied_telesis/switch/Switch_24_port_L3.svg"),
            "Switch_24_port_L3");
  // An embedded picture has no file name, so its name is empty and words cannot decide its kind.
  EXPECT_EQ(PictureName("data:image/png,iVBORw0KGgo="), "");
  // The folder under the library gives the maker and the file name gives the model. The "-32" at
  // the end stays, as it belongs to the model, although "-128" was cut from the picture name
  // above.
  const VendorPicture vendor = VendorPictureOf("https://x.org/drawio-libs/libs/arista/DCS-7050QX-32.svg");
  EXPECT_EQ(vendor.maker, "arista");
  EXPECT_EQ(vendor.model, "DCS-7050QX-32");
  // The same folder name under the editor's own "img/lib" does not make a vendor picture, which an
  // empty maker shows.
  EXPECT_EQ(VendorPictureOf("img/lib/arista/DCS.svg").maker, "");
}

TEST(PlainLabelFamilyTest, ALabelThatNamesAPlaceIsNoDevice) {
  struct Case {
    const char* label;
    ShapeKind kind;
  };
  const Case cases[] = {
      {"Internet", Place},
      {"TTNET Primary ISP", Place},
      {"EdgeSwitch 10XP", Equipment},
      {"Wireguard", Software},
      // A segment is known by its word and its address with a prefix.
      {"CCTV Subnet 172.18.4.0/24 VLAN 104", Place},
      {"Omada VLAN router (ER605) 192.168.1.201", Equipment},
      {"ONU 192.168.1.0/24", Equipment},
      // A device at a place is a device.
      {"ISP ONT", Equipment},
      {"WAN uplink", Place},
      // A host name first is a device, whatever it serves; unless its
      // letters name a place or software.
      {"PEX01 Cisco ASR9K Internet/NAT/Corp PE", Equipment},
      {"DCGW_KKY AS 65403", Equipment},
      {"ISP1 uplink", Place},
      {"vm01 web", Software},
      // Networks of others, where no word names a device.
      {"PTN Packet Transport Network AS 65000", Place},
      {"Facebook CDN AS 63293 Arista SW1/SW2", Place},
      {"3rd Party / Roaming (Parent Operator)", Place},
      {"Network switch", Equipment},
      // An autonomous system, with a name that holds no number.
      {"PTN AS 65000", Place},
      {"AS65001", Place},
      {"Transit ASN 174", Place},
      {"Edge router AS 65001", Equipment},
      {"Core 2 AS 65001", Equipment},
  };
  for (const Case& c : cases) {
    // Only the kind is checked, not the entry that decided. The label is added to the message
    // because all cases run in one test.
    EXPECT_EQ(KindName(PlainLabelFamily(c.label).kind), KindName(c.kind)) << c.label;
  }
}

TEST(NamesAPortTest, InterfacesAndPortRolesButNoDevices) {
  // The whole label has to be a port: "Port 24" is one, but "port 1 to core switch" only mentions
  // one. Blanks around it are ignored, as in " en1 ", and a single blank may stand before the
  // number, but two may not. Roles such as "WAN" and "ipmi" stand without a number, whereas "eth"
  // and "en" need one. "HA 1" and "NAS 1" have the form of a port but not the word, so they are
  // refused.
  const std::pair<const char*, bool> cases[] = {
      {"eth0", true},     {"enp3s0", true},  {"enp0s31f6", true}, {" en1 ", true},
      {"WAN", true},      {"wan1", true},    {"ipmi", true},      {"int6", true},
      {"port1", true},    {"ge-0/0/1", true}, {"Gi0/1", true},    {"eth0.10", true},
      {"sfp+1", true},    {"GigabitEthernet1/0/24", true}, {"LAN 1", true}, {"Port 24", true},
      {"HA 1", false},    {"eth  0", false},
      {"eth", false},     {"Router", false}, {"Switch-1", false}, {"en", false},
      {"NAS 1", false},   {"wan link", false}, {"port 1 to core switch", false}, {"", false},
  };
  for (const auto& [label, port] : cases) EXPECT_EQ(NamesAPort(label), port) << label;
}

TEST(NamesARackTest, ByItsWordOrItsHeightInUnits) {
  // Either sign is enough: "Rack A" has only the word and "42U" only the height. "cabinet" counts
  // as the word too.
  EXPECT_TRUE(NamesARack("Rack A"));
  EXPECT_TRUE(NamesARack("Elevation Diagram (12U Rack)"));
  EXPECT_TRUE(NamesARack("42U"));
  EXPECT_TRUE(NamesARack("Server cabinet"));
  // The word must stand whole, so the plural does not count.
  EXPECT_FALSE(NamesARack("Racks and more"));
  EXPECT_FALSE(NamesARack("Unit 4"));
  // A height of two digits is accepted and one of four is not, so a longer number that happens to
  // end in U is not taken for a rack.
  EXPECT_FALSE(NamesARack("1234U"));
}

}  // namespace
}  // namespace crg::import
