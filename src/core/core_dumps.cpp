#include "core_dumps.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif
#ifdef __linux__
#include <sys/prctl.h>
#endif

void disable_core_dumps()
{
#if defined(__unix__) || defined(__APPLE__)
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#endif
#ifdef __linux__
    // A core pattern that pipes to a handler need not honour RLIMIT_CORE.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
}
