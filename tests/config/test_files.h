/*
 * Each TempDir creates a uniquely named folder and deletes it with its contents when it goes out
 * of scope, so what WriteBytes puts there and ReadBytes fetches lasts no longer than the test's
 * object.
 */
#pragma once
// Throwaway folders and whole-file helpers for the option file tests.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace hw::test {

class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("HOURWISE_TEST_WORK");
        if (base == nullptr || *base == '\0')
            base = std::getenv("TMPDIR");
        // mkdtemp replaces the X characters in place, so it needs a writable string, and path_ is
        // set from the result.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/hw-config.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern + "/";
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        // With an error code remove_all does not throw for a failed deletion, which in a
        // destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Ends in "/".
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline std::string ReadBytes(const std::string& path)
{
    // A file that cannot be opened yields an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace hw::test
