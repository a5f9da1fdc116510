// Work shared out over threads of the process, for the numerics that take a way to run shares
// (dsp::SharedWork) rather than start threads themselves.
#pragma once

#include <functional>

#include "dsp/Offline.h"

namespace sys {

// The cores this process may run on: its affinity mask, which a container or `taskset` narrows
// while the count of the machine's cores stays the same (threads beyond the mask only take turns
// on its cores and crowd each other's data out of the cache). At least 1.
int UsableCores();

// Calls share(0) on the calling thread and share(1) .. share(count - 1) each on a thread of its
// own; a share no thread could be started for runs on the calling thread after share(0). Returns
// when all have ended; a throw from a share on the calling thread leaves only after the threads
// are joined. Shares on threads must not throw.
void RunShares(int count, const std::function<void(int)>& share);

// Work of the offline computation run by RunShares on up to `workers` threads.
dsp::SharedWork SharedWorkOnThreads(int workers = UsableCores());

}  // namespace sys
