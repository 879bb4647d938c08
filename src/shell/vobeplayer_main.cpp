// vobeplayer: the process entry.
#include <string>
#include <vector>

#include "shell/player.h"
#include "shell/player_context.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vobe::TPlayerContext context;
    return vobe::PlayerMain(args, context);
}
