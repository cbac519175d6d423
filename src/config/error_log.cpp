#include "config/error_log.h"

#include <filesystem>
#include <mutex>

#include "config/config_error.h"
#include "config/text_file.h"

namespace hw {
namespace {

std::mutex& AppendMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string WithLineAppended(std::string text, const std::string& line)
{
    const std::string lineBreak = DetectLineBreak(text);
    if (!text.empty() && text.back() != '\n')
        text += lineBreak;
    return text + line + lineBreak;
}

// Renames that fail leave the file in place: the log keeps growing rather than losing lines.
void RotateWhenFull(const std::string& file, const LogLimits& limits)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size < limits.maxBytes)
        return;
    const auto aside = [&file](int n) { return file + "." + std::to_string(n); };
    std::filesystem::remove(aside(limits.keptFiles), error);
    for (int n = limits.keptFiles - 1; n >= 1; --n)
        std::filesystem::rename(aside(n), aside(n + 1), error);
    if (limits.keptFiles >= 1)
        std::filesystem::rename(file, aside(1), error);
    else
        std::filesystem::remove(file, error);
}

}  // namespace

bool AppendLineToFile(const std::string& file, const std::string& line, const LogLimits& limits)
{
    std::lock_guard lock(AppendMutex());
    RotateWhenFull(file, limits);
    try {
        const std::string text = DecodeText(ReadFileIfExists(file).value_or("")).text;
        WriteFileAtomic(file, EncodeText(WithLineAppended(text, line), TextEncoding::Utf16LeBom), FileMode::Normal);
        return true;
    } catch (const ConfigError&) {
        // A log that cannot be written has nowhere to report to: the caller gets false.
        return false;
    }
}

}  // namespace hw
