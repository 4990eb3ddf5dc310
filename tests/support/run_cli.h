// Runs bravik-cli's commands in-process and captures what they print.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace bravik::test {

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// `args` without the program name.
inline CliResult RunCli(std::vector<std::string> args) {
    args.insert(args.begin(), "bravik-cli");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    std::ostringstream out, err;
    const int status = cli::Run(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

}  // namespace bravik::test
