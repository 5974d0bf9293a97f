#include "import/project_loader.h"

#include "base/errors.h"
#include "import/drawing/drawing.h"
#include "import/drawio/drawio_reader.h"
#include "import/file_input.h"
#include "import/grl/grl_reader.h"
#include "import/vsdx/vsdx_reader.h"
#include "import/vsdx/zip_package.h"

namespace crg::import {
namespace {

enum class Format { Grl, Vsdx, OldVisio, Drawio };

// Enough of the file to tell every format by.
constexpr std::size_t kHeadBytes = 4096;

// Each format other than .grl claims its files here, by their first bytes.
Format FormatOf(const std::string& path, std::string_view head) {
  // Every zip is read as a Visio package, which says so where it is not one.
  if (StartsLikeZip(head)) return Format::Vsdx;
  if (StartsLikeCompoundFile(head)) return Format::OldVisio;
  // A file named as a Visio drawing that is no zip: the zip reader says why.
  if (NamedLikeVsdx(path)) return Format::Vsdx;
  if (StartsLikeDrawio(head)) return Format::Drawio;
  return Format::Grl;
}

}  // namespace

ProjectModel LoadProject(const std::string& path) {
  switch (FormatOf(path, ReadHead(path, kHeadBytes))) {
    case Format::Vsdx:
      return BuildProject(ReadVsdxDrawing(path), path);
    case Format::OldVisio:
      throw Error(OldBinaryFormatMessage(path));
    case Format::Drawio:
      return LoadDrawioProject(path);
    case Format::Grl:
      break;
  }
  return LoadProjectFile(path);
}

bool IsDrawing(const std::string& path) {
  try {
    return FormatOf(path, ReadHead(path, kHeadBytes)) != Format::Grl;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace crg::import
