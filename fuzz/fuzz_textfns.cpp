// Row lines and typed numbers come from users and files: the field and number functions must
// never crash, a field that was set must read back, setting one field of a line must leave the
// others as they were, and the number texts must read back as the number they came from.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/textfns.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckFields(const std::string& line, const std::string& value, char delimiter, int index)
{
    (void)hw::GetDelimitedField(line, delimiter, index);
    // Re-joining without a change gives the line in the form SetDelimitedField writes.
    const std::string canonical = hw::SetDelimitedField(line, "", delimiter, -1);
    const std::string changed = hw::SetDelimitedField(canonical, value, delimiter, index);
    const bool fieldExists = changed != hw::SetDelimitedField(canonical, value + "x", delimiter, index);
    if (fieldExists)
        Require(hw::GetDelimitedField(changed, delimiter, index) == hw::TrimText(value));
    for (int other = 0; other < 24; ++other) {
        if (other == index)
            continue;
        Require(hw::GetDelimitedField(changed, delimiter, other) == hw::GetDelimitedField(canonical, delimiter, other));
    }
}

void CheckNumbers(const std::string& text, const hw::FormatSettings& fs)
{
    Require(std::isfinite(hw::FirstNumberIn(text, fs)));
    (void)hw::FirstIntegerIn(text);
    (void)hw::LeftText(text, static_cast<int>(text.size() % 7));
    (void)hw::RightText(text, static_cast<int>(text.size() % 5));

    double x = 0;
    if (!hw::TryTextToFloat(text, fs, x))
        return;
    Require(std::isfinite(x));

    double fromSql = 0;
    Require(hw::TryTextToFloat(hw::FloatToSqlText(x), hw::FormatSettings{}, fromSql));
    Require(std::fabs(fromSql - x) <= 0.005 * (1 + 1e-12) + std::fabs(x) * 1e-15);

    double fromDisplay = 0;
    Require(hw::TryTextToFloat(hw::FloatToDisplayText(x, fs), fs, fromDisplay));
    Require(std::fabs(fromDisplay - x) <= std::fabs(x) * 1e-14);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const char delimiter = input.PickValueInArray({';', ',', '\t', '|'});
    const int index = input.ConsumeIntegralInRange(-2, 20);
    hw::FormatSettings fs;
    fs.decimalSeparator = input.PickValueInArray({'.', ','});
    const std::string value = input.ConsumeRandomLengthString(64);
    const std::string line = input.ConsumeRemainingBytesAsString();

    CheckFields(line, value, delimiter, index);
    CheckNumbers(value, fs);
    CheckNumbers(line, fs);
    return 0;
}
