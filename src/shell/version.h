// The player's own version, printed by --version.
#pragma once

#define VOBE_VERSION "0.2.0"
