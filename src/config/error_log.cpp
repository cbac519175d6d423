#include "config/error_log.h"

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

}  // namespace

bool AppendLineToFile(const std::string& file, const std::string& line)
{
    std::lock_guard lock(AppendMutex());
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
