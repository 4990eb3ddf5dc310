// A scratch folder for one test, removed with everything in it when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace bravik::test {

// A path from a UTF-8 name and a path's name as UTF-8, as the program's PathFromUtf8 and
// Utf8FromPath do (on Windows a narrow string would be read in the ANSI code page): a test names
// its files in UTF-8, as the program does. std::filesystem reads char8_t text as UTF-8 everywhere.
inline std::filesystem::path Utf8Path(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8Name(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return {name.begin(), name.end()};
}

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
    // The UTF-8 name of `name` (UTF-8; folders in it separated by "/") in this folder, with the
    // system's separators.
    std::string File(std::string_view name) const {
        return Utf8Name((m_path / Utf8Path(name)).make_preferred());
    }

    // Writes `content` byte for byte and returns the file's path.
    std::string Write(std::string_view name, std::string_view content) const {
        std::string file = File(name);
        std::ofstream(Utf8Path(file), std::ios::binary).write(content.data(), content.size());
        return file;
    }

private:
    std::filesystem::path m_path;
};

inline std::string ReadAll(const std::string& file) {
    std::ifstream in(Utf8Path(file), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace bravik::test
