/*
 * Instantiates the JSON tokenizer template for ProjectReader behind one plain function.
 */
#include "import/grl/grl_fast_tokenizer.h"

#include "import/grl/grl_json_tokenizer.h"
#include "import/grl/grl_project_reader.h"

namespace crg::import::grl {

// After false, the reader's model may be partly filled.
bool ParseQuickly(ProjectFile& file, ProjectReader& reader) { return TokenizeJson(file, reader); }

}  // namespace crg::import::grl
