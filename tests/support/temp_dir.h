// A scratch folder for one test, removed with everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace bravik::test {

class TempDir {
public:
    TempDir() {
#ifdef _WIN32
        // No mkdtemp in the Windows runtime: random names until one is created afresh.
        std::random_device random;
        do {
            m_path = std::filesystem::temp_directory_path() /
                     ("bravik-test-" + std::to_string(random()) + std::to_string(random()));
        } while (!std::filesystem::create_directory(m_path));
#else
        std::string pattern =
            (std::filesystem::temp_directory_path() / "bravik-test-XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
#endif
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string File(std::string_view name) const { return (m_path / name).string(); }

    // Writes `content` byte for byte and returns the file's path.
    std::string Write(std::string_view name, std::string_view content) const {
        std::string file = File(name);
        std::ofstream(file, std::ios::binary).write(content.data(), content.size());
        return file;
    }

private:
    std::filesystem::path m_path;
};

inline std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace bravik::test
