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

Drawing ReadDrawing(const std::string& path, const ReadOptions& options) {
  switch (FormatOf(path, ReadHead(path, kHeadBytes))) {
    case Format::Vsdx:
      return ReadVsdxDrawing(path, options);
    case Format::OldVisio:
      throw Error(OldBinaryFormatMessage(path));
    case Format::Drawio:
      return ReadDrawioDrawing(path, kMaxUnpackedBytes, options);
    case Format::Grl:
      break;
  }
  throw Error("Project " + Quoted(path) + " is no drawing (diagrams.net or Visio)");
}

ProjectModel LoadProject(const std::string& path, const LoadSettings& settings) {
  if (FormatOf(path, ReadHead(path, kHeadBytes)) == Format::Grl) return LoadProjectFile(path);
  Drawing drawing = ReadDrawing(path, settings.read);
  FoldFrontAndRearViews(drawing);
  if (settings.warn) {
    for (const std::string& warning : DrawingWarnings(drawing, path)) settings.warn(warning);
  }
  return BuildProject(std::move(drawing), path);
}

bool IsDrawing(const std::string& path) {
  try {
    return FormatOf(path, ReadHead(path, kHeadBytes)) != Format::Grl;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace crg::import
