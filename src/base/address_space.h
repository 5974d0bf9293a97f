// Whether the process runs under a limit on its address space (ulimit -v, a
// test's RLIMIT_AS): memory that is only reserved, never touched, counts
// against such a limit, so what reserves it (threads' stacks and arenas,
// memory kept for later) gives way there.
#pragma once

namespace crg {

// True where the system limits the process's address space; false where it
// does not, or where the platform has no such limit to ask about.
bool AddressSpaceIsLimited();

}  // namespace crg
