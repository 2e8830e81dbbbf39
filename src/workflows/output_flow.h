#pragma once

#include "configuration.h"

class MainWindow;

// The DNS and AllowedIPs options as the window's fields hold them, trimmed:
// a blank DNS field gives no DNS line, a blank AllowedIPs field the
// full-tunnel default.
ConfigOptions conf_options_from_fields(const MainWindow &window);
