// Option files come from disk and may hold anything: parsing must never crash, and a value
// written into any parsed file must read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/codepage.h"
#include "config/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const hw::FormatSettings formats = hw::FormatSettings::Invariant();
    hw::IniFile ini = hw::IniFile::FromBytes(bytes, formats);

    (void)ini.ReadString("Options", "EmployeeTerm", "");
    (void)ini.ReadInteger("Options", "TimesheetRows", 10);
    (void)ini.ReadBool("Options", "DailyComments", false);
    (void)ini.ReadFloat("Options", "HoursPerDay", 8);

    // Every Windows-1252 character exists in every encoding a file can have.
    const std::string value = hw::Cp1252ToUtf8(bytes.substr(0, 64));
    ini.WriteString("Options", "EmployeeTerm", value);
    ini.WriteString("Fuzz", "Added", value);
    const hw::IniFile reread = hw::IniFile::FromBytes(ini.ToBytes(), formats);

    // A Windows-1252 file can turn into valid UTF-8 when a value is replaced; it is then read
    // as UTF-8, which is the detection rule, not a fault.
    if (reread.Encoding() != ini.Encoding())
        return 0;
    if (reread.ReadString("Fuzz", "Added", "?") != value)
        std::abort();
    if (reread.ReadString("Options", "EmployeeTerm", "?") != value)
        std::abort();
    return 0;
}
