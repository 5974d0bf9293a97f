// Whether the process runs under a limit on its address space or on its data
// (ulimit -v or -d, a test's RLIMIT_AS): memory that is only reserved, never
// touched, counts against such a limit (the data limit counts every private
// writable mapping, touched or not), so what reserves it (threads' stacks and
// arenas, room set aside for them, memory kept for later) gives way there.
#pragma once

namespace crg {

// True where the system limits the process's address space or its data;
// false where it does neither, or where the platform has no such limit to
// ask about.
bool MemoryIsLimited();

}  // namespace crg
