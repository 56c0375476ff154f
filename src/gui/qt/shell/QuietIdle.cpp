#include "gui/qt/shell/QuietIdle.h"

#include <cstdio>
#include <malloc.h>
#include <sys/mman.h>

#ifdef SALDOMON_HAVE_GLIB
#include <glib.h>
#endif

namespace gui::qt {

void EndIdleHelperThreads()
{
#ifdef SALDOMON_HAVE_GLIB
    g_thread_pool_stop_unused_threads();
#endif
}

void TrimWorkingSet()
{
    malloc_trim(0);
#ifdef MADV_PAGEOUT
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0, end = 0;
        char perms[8] = {};
        unsigned long offset = 0;
        char device[16] = {};
        unsigned long inode = 0;
        if (std::sscanf(line, "%lx-%lx %7s %lx %15s %lu", &start, &end, perms, &offset, device, &inode) != 6)
            continue;
        // File-backed (inode), private and not writable: code and read-only data.
        if (inode == 0 || perms[1] == 'w' || perms[3] != 'p')
            continue;
        // The kernel refuses nothing it cannot reclaim; a failure changes nothing.
        madvise(reinterpret_cast<void*>(start), end - start, MADV_PAGEOUT);
    }
    std::fclose(maps);
#endif
}

} // namespace gui::qt
