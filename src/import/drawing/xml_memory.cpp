#include "import/drawing/xml_memory.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <utility>

namespace crg::import {
namespace {

// The bytes of every live allocation of the XML parser, and whether an
// allocation of this thread's was refused for the cap since its last look (a
// parse allocates on the thread that parses, which then looks: one thread's
// refusal tells nothing of another's parse).
std::atomic<std::size_t> allocated{0};
thread_local bool refused = false;
thread_local std::ptrdiff_t ofThisThread = 0;

// Each block starts with its size, so that freeing it gives the bytes back.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* Allocate(std::size_t size) {
  const std::size_t total = size + kHeader;
  if (allocated.fetch_add(total) + total > kXmlMemoryCap) {
    allocated.fetch_sub(total);
    refused = true;
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(total));
  if (block == nullptr) {
    allocated.fetch_sub(total);
    return nullptr;
  }
  *reinterpret_cast<std::size_t*>(block) = total;
  ofThisThread += static_cast<std::ptrdiff_t>(total);
  return block + kHeader;
}

void Deallocate(void* pointer) {
  if (pointer == nullptr) return;
  auto* block = static_cast<unsigned char*>(pointer) - kHeader;
  const std::size_t total = *reinterpret_cast<std::size_t*>(block);
  allocated.fetch_sub(total);
  ofThisThread -= static_cast<std::ptrdiff_t>(total);
  std::free(block);
}

// Before main, so that no document allocates under other functions than
// those that free it.
[[maybe_unused]] const bool installed =
    (pugi::set_memory_management_functions(Allocate, Deallocate), true);

}  // namespace

bool IsOverXmlMemoryCap(const pugi::xml_parse_result& result) {
  if (result.status != pugi::status_out_of_memory) return false;
  return std::exchange(refused, false);
}

void ForgetXmlMemoryRefusal() { refused = false; }

std::size_t XmlMemoryInUse() { return allocated.load(); }

std::ptrdiff_t XmlMemoryOfThisThread() { return ofThisThread; }

std::string XmlMemoryCapProblem() {
  return "needs more memory than the " + std::to_string(kXmlMemoryCap >> 20) +
         " MiB that the XML of one drawing may take (it holds too many elements)";
}

}  // namespace crg::import
