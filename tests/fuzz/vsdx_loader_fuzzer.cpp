// The Visio loader through the readers' one way in, two ways:
//   - an input that begins like a zip is the file itself, so that the zip
//     reader and the relationships meet broken archives;
//   - any other input is the XML of the package's parts, separated by NUL
//     bytes, in the order of kParts; the fuzzer zips them with fixed
//     relationships, so that mutations reach the pages, masters and shapes.
// Either the drawing loads into a model whose indices hold and whose walk
// ends, or it fails with a crg::Error that names the file. Anything else (another
// exception, a crash, a sanitizer report) is a fault.
#include <array>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "fuzz_support.h"
#include "import/project_loader.h"
#include "import/vsdx/zip_package.h"
#include "support/zip_writer.h"

namespace {

constexpr std::array<std::string_view, 8> kParts = {
    "visio/pages/pages.xml",     "visio/pages/page1.xml",     "visio/pages/page2.xml",
    "visio/masters/masters.xml", "visio/masters/master1.xml", "visio/masters/master2.xml",
    "visio/masters/master3.xml", "visio/masters/master4.xml",
};

std::string Relationships(std::string_view type, std::string_view prefix, int count) {
  std::string xml =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (int i = 1; i <= count; ++i) {
    xml += "<Relationship Id=\"rId" + std::to_string(i) +
           "\" Type=\"http://schemas.microsoft.com/visio/2010/relationships/" + std::string(type) +
           "\" Target=\"" + std::string(prefix) + std::to_string(i) + ".xml\"/>";
  }
  return xml + "</Relationships>";
}

std::vector<crg::testing::ZipEntry> PackageOf(std::string_view input) {
  std::vector<crg::testing::ZipEntry> entries = {
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.microsoft.com/visio/2010/relationships/document\" "
       "Target=\"visio/document.xml\"/></Relationships>"},
      {"visio/document.xml", "<VisioDocument/>"},
      {"visio/_rels/document.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" "
       "Type=\"http://schemas.microsoft.com/visio/2010/relationships/masters\" "
       "Target=\"masters/masters.xml\"/><Relationship Id=\"rId2\" "
       "Type=\"http://schemas.microsoft.com/visio/2010/relationships/pages\" "
       "Target=\"pages/pages.xml\"/></Relationships>"},
      {"visio/pages/_rels/pages.xml.rels", Relationships("page", "page", 2)},
      {"visio/masters/_rels/masters.xml.rels", Relationships("master", "master", 4)},
  };
  for (const std::string_view part : kParts) {
    if (input.empty()) break;
    const std::size_t end = std::min(input.find('\0'), input.size());
    entries.push_back({std::string(part), std::string(input.substr(0, end))});
    input.remove_prefix(std::min(end + 1, input.size()));
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string path = (crg::fuzz::ProcessFolder() / "drawing.vsdx").string();
  if (crg::import::StartsLikeZip(input)) {
    crg::fuzz::WriteFile(path, input);
  } else {
    crg::testing::WriteZip(path, PackageOf(input));
  }
  try {
    crg::fuzz::CheckProjectModel(crg::import::LoadProject(path), crg::fuzz::Diagrams::MayBeShared);
  } catch (const crg::Error& e) {
    crg::fuzz::CheckMessageNamesTheFile(e.what(), path);
  }
  return 0;
}
