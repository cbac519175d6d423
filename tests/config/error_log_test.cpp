#include "config/error_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/text_file.h"
#include "test_files.h"

namespace hw {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

int CountOf(const std::string& haystack, const std::string& needle)
{
    int count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

TEST(AppendLineToFile, WritesUtf16WithOneByteOrderMark)
{
    TempDir dir;
    const std::string log = dir.Path() + "TBHErrors.log";
    ASSERT_TRUE(AppendLineToFile(log, "first \u00E9"));
    ASSERT_TRUE(AppendLineToFile(log, "second"));
    const std::string bytes = ReadBytes(log);
    EXPECT_EQ(bytes, EncodeText("first \u00E9\nsecond\n", TextEncoding::Utf16LeBom));
    EXPECT_EQ(CountOf(bytes, "\xFF\xFE"), 1);
}

TEST(AppendLineToFile, RewritesOtherEncodingsAsUtf16)
{
    struct Case {
        std::string existing;
        std::string text;
    };
    const Case cases[] = {
        {"old line", "old line\nnew\n"},          // no line break at the end
        {"caf\xE9\r\n", "caf\u00E9\r\nnew\r\n"},  // Windows-1252, CRLF kept
        {"\xEF\xBB\xBFutf8\n", "utf8\nnew\n"},
        {EncodeText("wide\r\n", TextEncoding::Utf16LeBom), "wide\r\nnew\r\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string log = dir.Path() + "TBMail.log";
        WriteBytes(log, c.existing);
        ASSERT_TRUE(AppendLineToFile(log, "new"));
        EXPECT_EQ(ReadBytes(log), EncodeText(c.text, TextEncoding::Utf16LeBom)) << c.text;
    }
}

TEST(AppendLineToFile, ConcurrentAppendsKeepEveryLine)
{
    TempDir dir;
    const std::string log = dir.Path() + "TBHErrors.log";
    constexpr int kThreads = 8;
    constexpr int kLines = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i)
                AppendLineToFile(log, "thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    for (std::thread& thread : threads)
        thread.join();

    const std::string bytes = ReadBytes(log);
    EXPECT_EQ(CountOf(bytes, "\xFF\xFE"), 1);
    const std::string text = DecodeText(bytes).text;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(CountOf(text, "thread " + std::to_string(t) + " line " + std::to_string(i) + "\n"), 1);
}

TEST(AppendLineToFile, FailureDropsTheLineAndReportsFalse)
{
    TempDir dir;
    EXPECT_FALSE(AppendLineToFile(dir.Path() + "missing/TBHErrors.log", "lost"));
    // A folder in place of the log cannot be read.
    WriteBytes(dir.Path() + "TBHErrors.log/x", "");
    EXPECT_FALSE(AppendLineToFile(dir.Path() + "TBHErrors.log", "lost"));
}

// A full log moves aside as .1, the older ones shift up, and the oldest beyond the kept number
// goes; every line written stays in exactly one of the files kept.
TEST(AppendLineToFile, FullLogRotatesAndKeepsABoundedNumberOfFiles)
{
    TempDir dir;
    const std::string log = dir.Path() + "TBHErrors.log";
    const LogLimits limits{64, 2};
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) {
        lines.push_back("event " + std::to_string(i));
        ASSERT_TRUE(AppendLineToFile(log, lines.back(), limits));
    }
    EXPECT_FALSE(std::filesystem::exists(log + ".3"));
    std::string kept;
    for (const std::string& file : {log + ".2", log + ".1", log}) {
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        // A file is only moved aside once it reached the limit, so it holds no more than the
        // limit and one line.
        EXPECT_LE(std::filesystem::file_size(file), limits.maxBytes + 2 * 16) << file;
        kept += DecodeText(ReadBytes(file)).text;
    }
    // The newest lines, in order and each once; the oldest ones have gone.
    EXPECT_TRUE(kept.ends_with("event 38\nevent 39\n")) << kept;
    EXPECT_EQ(CountOf(kept, "event 38\n"), 1);
    EXPECT_EQ(CountOf(kept, "event 0\n"), 0);
}

}  // namespace
}  // namespace hw
