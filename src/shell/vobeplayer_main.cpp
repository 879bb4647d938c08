// vobeplayer: the process entry.
#include <string>
#include <vector>

#include "shell/player.h"
#include "shell/player_context.h"

#ifdef VOBE_HAVE_LOGO
namespace vobe {
// The logo archive built into the program (made by the build from assets/logo).
void RegisterLogoArchive();
} // namespace vobe
#endif

int main(int argc, char** argv) {
#ifdef VOBE_HAVE_LOGO
    vobe::RegisterLogoArchive();
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    vobe::TPlayerContext context;
    return vobe::PlayerMain(args, context);
}
