// What a drawing's shape stands for, by the family of its stencil or picture:
// the one catalogue of shape families that decides which shapes without data
// are equipment. docs/drawings.md shows the table for users.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace crg::import {

// What a family of shapes draws. Only Equipment is counted; every other kind
// is read through (the shapes inside it still count).
enum class ShapeKind : std::uint8_t {
  Equipment,   // a device, a rack or a rack part
  Place,       // a cloud, the Internet, a building, a site
  Person,      // a user, a group of people
  Connection,  // a line, a bus, a port, a link symbol
  Decoration,  // a logo, an arrow, an indicator, a picture of no device
  Frame,       // a group or zone frame
  Software,    // a virtual machine, a service, a cloud service, an application
  Unknown,     // a family the catalogue does not know
};

// "equipment", "place", ... as the explanation writes it.
std::string_view KindName(ShapeKind kind);

struct FamilyDecision {
  ShapeKind kind = ShapeKind::Unknown;
  // The catalogue's entry that decided ("mxgraph.cisco.storage.cloud",
  // "img/lib/clip_art/networking", "words: router"), empty for Unknown.
  std::string family;
};

// The decision for a stencil's name ("mxgraph.cisco.routers.router"): the
// longest family of the catalogue that the name starts with, at a '.'; for a
// family decided by words, the words of its last part ("esx_esxi").
FamilyDecision StencilFamily(std::string_view stencil);

// The decision for a picture's address: a library of the editor
// ("img/lib/clip_art/networking/Router_128x128.png"), a vendor library loaded
// by its address (".../libs/<maker>/<model>.svg"), a picture embedded in the
// drawing (a photo is equipment, a vector icon is not), or any other address,
// decided by the words of its file name ("ic_windows_10_pc-128.png").
FamilyDecision PictureFamily(std::string_view address);

// What the words of a name say ("Data Pipe": a connection, "Virtual PC":
// software, "Router": equipment), for names outside any family.
FamilyDecision WordsFamily(std::string_view name);

// The decision for a plain shape's label (as text, its markup read), where a
// page has nothing but plain shapes: a label that starts with a host name is
// a device; one that names a place ("Internet", "WAN", "ISP ..."), a network
// of others or an autonomous system is a place; any other is equipment.
FamilyDecision PlainLabelFamily(std::string_view label);

// Whether a label names a network port, as the small symbols on a device
// drawn of plain shapes are labelled: an interface ("eth0", "enp3s0", "en1",
// "ge-0/0/1", "Gi0/1", "int6", "wan1") or a port's role alone ("wan", "ipmi").
bool NamesAPort(std::string_view label);

// Whether a label names a rack ("Rack A", "Elevation (12U rack)", "42U").
bool NamesARack(std::string_view label);

// A vendor library's picture ("https://.../libs/arista/DCS-7050QX-32.svg"):
// its maker (the folder) and its model (the file name without extension);
// both empty for any other address.
struct VendorPicture {
  std::string maker;
  std::string model;
};
VendorPicture VendorPictureOf(std::string_view address);

// A picture's name from its address: the file name without its extension
// and without a size suffix ("Router_128x128.png" gives "Router"); empty for
// an embedded picture.
std::string PictureName(std::string_view address);

}  // namespace crg::import
