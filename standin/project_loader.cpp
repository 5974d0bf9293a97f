#include "standin/project_loader.h"

#include "base/errors.h"
#include "standin/drawing.h"
#include "standin/drawio_loader.h"
#include "standin/file_input.h"
#include "standin/vsdx_drawing.h"
#include "standin/zip_package.h"

namespace crg::standin {

ProjectModel LoadProject(const std::string& path) {
  // Enough of the file to tell every format by.
  constexpr std::size_t kHeadBytes = 4096;
  const std::string head = ReadHead(path, kHeadBytes);
  // Each format other than .grl claims its files here, by `head`.
  // Every zip is read as a Visio package, which says so where it is not one.
  if (StartsLikeZip(head)) return BuildProject(ReadVsdxDrawing(path), path);
  if (StartsLikeCompoundFile(head)) throw Error(OldBinaryFormatMessage(path));
  // A file named as a Visio drawing that is no zip: the zip reader says why.
  if (NamedLikeVsdx(path)) return BuildProject(ReadVsdxDrawing(path), path);
  if (IsDrawingFile(head)) return LoadDrawingFile(path);
  return LoadProjectFile(path);
}

}  // namespace crg::standin
