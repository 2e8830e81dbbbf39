#pragma once

// Keeps the process out of core dumps: a dump would hold the clients' private
// keys and the router password. Lowers both core-size limits to zero, so no
// child can raise them back, and on Linux marks the process non-dumpable,
// which also closes its memory to other processes of the same user.
void disable_core_dumps();
