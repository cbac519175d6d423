#pragma once
// The one list of saved options. Each row names the option's file, section and key, the field of
// the options object that holds it, its default and, where a plain value does not fit, a small
// named rule. Loading, saving and the configuration page all walk this list, so a key or a
// default is written once.
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "config/config.h"
#include "config/option_entry.h"

namespace hw {

class IniFile;

enum class OptionFile { Machine, Shared, User };

// How the value is kept in the file: text, "1"/"0", a whole number of which the field keeps the
// low 16 bits, a number in the server's decimal notation, a date and time.
enum class OptionForm { Text, Flag, Word, Number, Moment };

// Which way the row goes: some keys are only read (kept by hand in the file), some only written
// (for tools that read the file).
enum class Transfer { ReadAndWrite, ReadOnly, WriteOnly };

// The field a row binds, in the options object given.
using OptionField = std::variant<std::string*, bool*, uint16_t*, double*>;
using OptionDefault = std::variant<const char*, bool, int, double>;

struct OptionRow;

// The rules of a row that a plain value does not cover; each is optional.
struct OptionRule {
    // The text as the file keeps it, and back (scrambled passwords, the reports folder).
    std::string (*fromFile)(const TConfig& cfg, const std::string& stored) = nullptr;
    std::string (*toFile)(const TConfig& cfg, const std::string& value) = nullptr;
    // The default when the file lacks the key, where it depends on the file.
    OptionDefault (*defaultIn)(const IniFile& ini) = nullptr;
    // Mends the value just read (an empty term, zero rows).
    void (*afterRead)(const OptionRow& row, TConfig& cfg) = nullptr;
    // Mends the value typed on the configuration page (an empty term).
    void (*afterEntry)(const OptionRow& row, TConfig& cfg) = nullptr;
    // Runs before the value is written, with the file as it is on disk.
    void (*beforeWrite)(const OptionRow& row, TConfig& cfg, const IniFile& ini) = nullptr;
};

struct OptionRow {
    OptionFile file;
    const char* section;
    const char* key;
    OptionForm form;
    // The field in the options object; null for a row that writes its default (the build).
    OptionField (*field)(TConfig& cfg) = nullptr;
    OptionDefault defaultValue = "";
    Transfer transfer = Transfer::ReadAndWrite;
    const OptionRule* rule = nullptr;
    // What the configuration page accepts as an entry; none where it takes any text.
    const OptionCheck* check = nullptr;
};

// The field accessor of a row: a member of the saved options or of the mail settings.
template <auto Member>
OptionField OptionFieldOf(TConfig& cfg)
{
    if constexpr (requires(TMail & mail) { mail.*Member; })
        return &(cfg.Mail.*Member);
    else
        return &(cfg.*Member);
}

// The row whose field is this accessor's; throws std::logic_error when none is (a field that is
// not an option).
const OptionRow& OptionRowWith(OptionField (*field)(TConfig&));
// The row of a member: OptionRowFor<&SavedOptions::HoursPerDay>().
template <auto Member>
const OptionRow& OptionRowFor()
{
    return OptionRowWith(&OptionFieldOf<Member>);
}

// Every saved option, in the order each file writes them.
std::span<const OptionRow> OptionTable();

// The default of a text row ("Employee" for the employee term).
std::string DefaultText(const OptionRow& row);

// Reads the rows of one file from ini into cfg; writes them from cfg into ini.
void ReadOptions(OptionFile file, TConfig& cfg, const IniFile& ini);
void WriteOptions(OptionFile file, TConfig& cfg, IniFile& ini);

}  // namespace hw
