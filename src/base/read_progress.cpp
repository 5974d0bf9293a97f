/*
 * Keeps one listener per thread; scopes must end in reverse order, since each restores the pointer
 * it found.
 */
#include "base/read_progress.h"

#include <utility>

namespace crg {
namespace {

thread_local const ReadProgress* listener = nullptr;

}  // namespace

ScopedReadProgress::ScopedReadProgress(ReadProgress progress)
    : progress_(std::move(progress)), earlier_(listener) {
  // An empty `progress` silences the earlier listener too.
  listener = progress_ ? &progress_ : nullptr;
}

ScopedReadProgress::~ScopedReadProgress() { listener = earlier_; }

void ReportReadProgress(std::uint64_t bytesRead, std::uint64_t totalBytes) {
  if (listener != nullptr) (*listener)(bytesRead, totalBytes);
}

}  // namespace crg
