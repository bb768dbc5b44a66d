// Stand-in for the system's ping: logs its arguments, one per line, and
// exits with the status named by FAKE_PING_STATUS.
#include "stand_in.h"

int main(int argc, char** argv) {
    std::vector<std::string> args = utf8_arguments(argc, argv);
    std::string line;
    for (std::size_t i = 1; i < args.size(); ++i) line += (i > 1 ? "|" : "") + args[i];
    append_line("FAKE_PING_LOG", line + " (" + console_state() + ")");
    const char* status = std::getenv("FAKE_PING_STATUS");
    return status ? std::atoi(status) : 1;
}
