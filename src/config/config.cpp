#include "config/config.h"

#include <exception>

#include "config/error_log.h"
#include "config/folders.h"
#include "config/ini_file.h"
#include "config/option_table.h"
#include "config/options_lock.h"

namespace hw {
namespace {

constexpr const char* kOptionsFileName = "TBHourwise.ini";
constexpr const char* kErrorLogName = "TBHErrors.log";
constexpr const char* kFolderName = "Tallybrook/";
constexpr const char* kDataFolderName = "Hourwise/";

// Lines written before the data folder is known go to the current folder.
void AppendToEarlyErrorLog(const std::string& line)
{
    AppendLineToFile(kErrorLogName, line);
}

}  // namespace

TConfig::TConfig() : TConfig(ServerFormatSettings()) {}

TConfig::TConfig(const FormatSettings& formats, FolderLookup folderLookup)
    : formats_(formats), folderLookup_(folderLookup ? folderLookup : &GetSpecialFolder)
{}

std::string TConfig::SharedIniFile() const
{
    return DataPath + kOptionsFileName;
}

std::string TConfig::ErrorLogFile() const
{
    return DataPath + kErrorLogName;
}

void TConfig::AppendToErrorLog(const std::string& line) const
{
    AppendLineToFile(ErrorLogFile(), line);
}

void TConfig::Initialize()
{
    SQLTrue = "1";
    SQLFalse = "0";
    UserDataPath = GetUserDataPath();

    std::string commonDocuments;
    if (auto folder = folderLookup_(CSIDL_COMMON_DOCUMENTS)) {
        commonDocuments = *folder;
    } else {
        AppendToEarlyErrorLog("Could not locate Common Documents folder");
        commonDocuments = UserDataPath;
    }
    MachineDataPath = commonDocuments + kFolderName;
    Mail.MachineDataPath = MachineDataPath;

    MachineIniFile = MachineDataPath + kOptionsFileName;
    UserIniFile = UserDataPath + kOptionsFileName;
    LoadMachineOptions();
    ForceDirectories(MachineDataPath);

    LoadUserOptions();
    LoadOptions();
    // The short date format needs no step here: the server formats (ServerFormatSettings)
    // already carry the month as a number, once for the whole process.
}

std::string TConfig::GetUserDataPath()
{
    std::string documents;
    if (auto folder = folderLookup_(CSIDL_PERSONAL)) {
        documents = *folder;
    } else {
        AppendToEarlyErrorLog("Could not locate My Documents folder");
        documents = "/";
    }
    const std::string path = documents + kFolderName;
    ForceDirectories(path);
    return path;
}

void TConfig::LoadMachineOptions()
{
    // The data folder is always derived, never read. It is set before the file is opened so
    // that a read failure is logged in the data folder.
    DataPath = MachineDataPath + kDataFolderName;
    MachineOptionsError.clear();
    Mail.ErrorLogFile = ErrorLogFile();
    try {
        const IniFile ini = IniFile::Open(MachineIniFile, formats_);
        ReadOptions(OptionFile::Machine, *this, ini);
    } catch (const std::exception& e) {
        MachineOptionsError = e.what();
        AppendToErrorLog(e.what());
    }
}

bool TConfig::SaveMachineOptions()
{
    try {
        IniFile ini = IniFile::Open(MachineIniFile, formats_);
        WriteOptions(OptionFile::Machine, *this, ini);
        ini.Save(FileMode::Private);
        return true;
    } catch (const std::exception& e) {
        AppendToErrorLog(e.what());
        return false;
    }
}

void TConfig::LoadOptions()
{
    const IniFile ini = IniFile::Open(SharedIniFile(), formats_);
    ReadOptions(OptionFile::Shared, *this, ini);
}

bool TConfig::SaveOptions()
{
    try {
        // Not in the middle of a reminder run's read and write of its lock.
        const SharedOptionsLock lock(SharedIniFile());
        IniFile ini = IniFile::Open(SharedIniFile(), formats_);

        WriteOptions(OptionFile::Shared, *this, ini);
        // The file holds the mail password.
        ini.Save(FileMode::Private);
        return true;
    } catch (const std::exception& e) {
        AppendToErrorLog(e.what());
        return false;
    }
}

void TConfig::LoadUserOptions()
{
    try {
        const IniFile ini = IniFile::Open(UserIniFile, formats_);
        ReadOptions(OptionFile::User, *this, ini);
    } catch (const std::exception& e) {
        AppendToErrorLog(e.what());
    }
}

bool TConfig::SaveUserOptions(const std::string& loginID)
{
    LastLogin = loginID;
    try {
        IniFile ini = IniFile::Open(UserIniFile, formats_);
        WriteOptions(OptionFile::User, *this, ini);
        ini.Save(FileMode::Normal);
        return true;
    } catch (const std::exception& e) {
        AppendToErrorLog(e.what());
        return false;
    }
}

}  // namespace hw
