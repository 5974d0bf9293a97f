// Changing one text of a record in a test table.
#pragma once

#include <utility>

#include "table/component_table.h"

namespace crg::testing {

// Gives record `index` texts of its own, its texts as they were but `field`
// set to `value`; the records that shared its texts keep them.
inline void SetText(ComponentTable& table, RecordIndex index, SharedText RecordTexts::*field,
                    SharedText value) {
  RecordTexts texts = table.Texts(index);
  texts.*field = std::move(value);
  table.SetTexts(index, std::move(texts));
}

}  // namespace crg::testing
