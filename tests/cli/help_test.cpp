// What bravik-cli says about itself: the help's option values and exit statuses, the name of a
// mistyped command, and the exit statuses of the help, the manual and the source agreeing.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "cli/commands.h"
#include "support/run_cli.h"

namespace bravik::cli {
namespace {

using test::RunCli;

TEST(CliHelp, EndsWithTheExitStatusesAndNamesWhatOptionsTake) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"download", "--help"}, {"watch", "--help"}}) {
        const test::CliResult help = RunCli(args);
        EXPECT_EQ(help.status, EXIT_OK) << args[0];
        const std::string end = ExitStatusHelp() + "\n";
        // This check has to stop the test: with a shorter output the unsigned subtraction below
        // would wrap round and substr would throw std::out_of_range.
        ASSERT_GE(help.out.size(), end.size());
        EXPECT_EQ(help.out.substr(help.out.size() - end.size()), end) << help.out;
        EXPECT_EQ(help.out.find("0e8f"), std::string::npos) << help.out;
        EXPECT_EQ(help.out.find("Excludes"), std::string::npos) << help.out;
    }
    const std::string download = RunCli({"download", "--help"}).out;
    EXPECT_NE(download.find("0E8F:310D"), std::string::npos) << download;
    for (const char* option : {"--wait SECONDS ", "--path NODE ", "--log FILE "})
        EXPECT_NE(download.find(option), std::string::npos) << option << '\n' << download;
    EXPECT_EQ(download.find("FLOAT"), std::string::npos) << download;
}

TEST(CliHelp, AMistypedCommandIsNamed) {
    // The whole of stderr is compared further down, so adding, renaming or reordering a command
    // means changing this list too.
    const std::string commands =
        "; commands are checksum, check, convert, verify, list, download, watch (bravik-cli --help "
        "tells more)\n";
    // Named is the word the error must quote. In the second case --help comes first, yet the
    // unknown word decides: usage status, empty stdout and no help.
    const struct {
        std::vector<std::string> Args;
        std::string Named;
    } cases[] = {
        {{"downlod", "f.hex"}, "downlod"},
        {{"--help", "lst"}, "lst"},
        {{"Download"}, "Download"},  // the names are matched exactly
    };
    for (const auto& c : cases) {
        const test::CliResult r = RunCli(c.Args);
        EXPECT_EQ(r.status, EXIT_USAGE) << c.Named;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "bravik-cli: unknown command '" + c.Named + "'" + commands);
    }
    // Options that exclude each other are still a usage error.
    const test::CliResult both = RunCli({"download", "f.hex", "--all", "--path", "/dev/hidraw0"});
    EXPECT_EQ(both.status, EXIT_USAGE);
    EXPECT_NE(both.err.find("--all excludes --path"), std::string::npos) << both.err;
}

// The manual's EXIT STATUS: each status (a line "*N*") and its tab-indented text.
std::map<int, std::string> ManualExitStatuses() {
    // A manual that cannot be opened gives no lines and so an empty map, which the caller has to
    // check for.
    std::ifstream manual(BRAVIK_MANUAL);
    std::map<int, std::string> statuses;
    bool inSection = false;
    int status = -1;
    const std::regex number(R"(\*(\d+)\*)");
    for (std::string line; std::getline(manual, line);) {
        // Only a line starting with one # and a space switches the section: the next such heading
        // ends it, while a ## subheading leaves it as it is.
        if (line.rfind("# ", 0) == 0) inSection = line == "# EXIT STATUS";
        std::smatch match;
        if (!inSection) continue;
        // `*2*` alone on a line opens status 2, and operator[] makes its entry even if no text
        // follows. Each tab-indented line is then added without its tab and with a space after it,
        // so a phrase wrapped over two lines can still be found as one.
        if (std::regex_match(line, match, number))
            statuses[status = std::stoi(match[1])];
        else if (status >= 0 && line.rfind('\t', 0) == 0)
            statuses[status] += line.substr(1) + ' ';
    }
    return statuses;
}

TEST(CliExitStatus, HelpManualAndSourceAgree) {
    const std::map<int, std::string> manual = ManualExitStatuses();
    ASSERT_FALSE(manual.empty()) << BRAVIK_MANUAL;
    std::map<int, std::string> source;
    // A status listed twice overwrites its own entry, so the map ends up smaller than the table;
    // the size check below relies on that.
    for (const ExitStatusText& exit : EXIT_STATUS_TEXTS) source[exit.Status] = exit.Meaning;
    EXPECT_EQ(source.size(), std::size(EXIT_STATUS_TEXTS)) << "a status listed twice";

    std::map<int, std::string> help;
    std::istringstream lines(RunCli({"--help"}).out);
    // For `  2  text` the groups are 2 and text, as the spaces between are taken greedily. Only
    // that one line is read, so a meaning wrapped in the help would differ from the source.
    const std::regex statusLine(R"(  (\d+) +(.+))");
    bool inStatuses = false;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (line.rfind("Exit status", 0) == 0)
            inStatuses = true;
        else if (inStatuses && std::regex_match(line, match, statusLine))
            help[std::stoi(match[1])] = match[2];
    }
    EXPECT_EQ(help, source);

    // Maps iterate in ascending key order, so the lists are equal when both hold the same
    // statuses. The texts are not compared here, which leaves the manual free to word them
    // differently.
    std::vector<int> manualStatuses, sourceStatuses;
    for (const auto& [status, text] : manual) manualStatuses.push_back(status);
    for (const auto& [status, text] : source) sourceStatuses.push_back(status);
    EXPECT_EQ(manualStatuses, sourceStatuses);
    // The product's own messages name the same statuses in both.
    for (const auto& [status, text] : source)
        for (const char* message : {"Can't open device!", "Download error!"}) {
            if (text.find(message) != std::string::npos) {
                EXPECT_NE(manual.at(status).find(message), std::string::npos) << status;
            }
        }
    // Findings and a refused checksum end watch too.
    EXPECT_NE(manual.at(EXIT_FINDINGS).find("*watch*"), std::string::npos);
}

}  // namespace
}  // namespace bravik::cli
