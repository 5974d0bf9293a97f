// The diagrams.net loader through the readers' one way in, two ways:
//   - an input that starts like a PNG image, or whose first byte is '<', is
//     the file itself, so that the XML, the SVG and the PNG readers meet
//     broken files;
//   - any other input is the XML of one page, which the fuzzer packs as a
//     compressed page into a drawing of two pages (the other one links to it),
//     so that mutations reach the unpacking and the cells behind it.
// Either the drawing loads into a model whose indices hold and whose walk
// ends, or it fails with a crg::Error that names the file. Anything else
// (another exception, a crash, a sanitizer report) is a fault.
#include <string>
#include <string_view>

#include "base/errors.h"
#include "fuzz_support.h"
#include "import/drawio/drawio_codec.h"
#include "import/project_loader.h"
#include "support/drawio_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string path = (crg::fuzz::ProcessFolder() / "drawing.drawio").string();
  if (input.starts_with(crg::import::kPngSignature) || input.starts_with('<')) {
    crg::fuzz::WriteFile(path, input);
  } else {
    crg::fuzz::WriteFile(
        path,
        "<mxfile><diagram id=\"top\" name=\"Top\"><mxGraphModel><root><mxCell id=\"0\"/>"
        "<mxCell id=\"1\" parent=\"0\"/><UserObject id=\"2\" label=\"In\" Model=\"x\" "
        "link=\"data:page/id,p\"><mxCell vertex=\"1\" parent=\"1\"/></UserObject></root>"
        "</mxGraphModel></diagram><diagram id=\"p\" name=\"Packed\">" +
            crg::testing::PackedPage(input) + "</diagram></mxfile>");
  }
  try {
    crg::fuzz::CheckProjectModel(crg::import::LoadProject(path), crg::fuzz::Diagrams::MayBeShared);
  } catch (const crg::Error& e) {
    crg::fuzz::CheckMessageNamesTheFile(e.what(), path);
  }
  return 0;
}
