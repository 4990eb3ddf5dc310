// The records of a flash log a test pointed somewhere of its own, parsed one per line.
#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace bravik::test {

// Every line of `log` as JSON; none when the file does not exist.
inline std::vector<nlohmann::json> ReadLogRecords(const std::filesystem::path& log) {
    std::ifstream in(log);
    std::vector<nlohmann::json> records;
    for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
    return records;
}

}  // namespace bravik::test
