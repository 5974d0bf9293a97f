// The memory that parsed XML may take: a drawing of tiny elements builds a
// tree many times larger than its text, so the trees of the drawings' XML are
// held under one cap, and a parse that would pass it fails instead of
// exhausting the machine.
#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <string>

namespace crg::import {

// The most bytes that all XML documents alive at once may take (their trees
// and the copies of their text that the parser keeps).
inline constexpr std::size_t kXmlMemoryCap = std::size_t{768} << 20;

// In a program that links the readers, every XML document is under the cap
// from before main on: a parse that would pass it fails with
// pugi::status_out_of_memory. Whether a parse failed so because of the cap
// (and not because the system ran out of memory):
bool IsOverXmlMemoryCap(const pugi::xml_parse_result& result);
// Forgets a refusal for the cap on this thread, where a parse that failed is
// to be told by another read (which looks for itself).
void ForgetXmlMemoryRefusal();

// The bytes that the XML documents alive now take (their trees and the copies
// of their text that the parser keeps).
std::size_t XmlMemoryInUse();

// The bytes that this thread's XML allocations take, less what it freed: the
// difference between two looks is what documents parsed (or freed) on this
// thread in between take, whatever other threads parse meanwhile.
std::ptrdiff_t XmlMemoryOfThisThread();

// "needs more memory than the 768 MiB that the XML of one drawing may take
// (it holds too many elements)", for the readers' messages.
std::string XmlMemoryCapProblem();

}  // namespace crg::import
