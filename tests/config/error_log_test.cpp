#include "config/error_log.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace hw
