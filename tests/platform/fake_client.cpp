// Stand-in for the Remote Desktop client: logs how many arguments it got,
// the first one, and whether it was given a console.
#include "stand_in.h"

int main(int argc, char** argv) {
    std::vector<std::string> args = utf8_arguments(argc, argv);
    std::string line = std::to_string(args.size() - 1) + "|" + (args.size() > 1 ? args[1] : "") + "|" +
                       console_state();
    append_line("FAKE_CLIENT_LOG", line);
    return 0;
}
