#pragma once
// The shell folders the installation lives in, mapped to Linux:
//   Documents         $HOURWISE_DOCUMENTS, else $XDG_DOCUMENTS_DIR, else ~/Documents
//   Common Documents  $HOURWISE_COMMON_DOCUMENTS, else $XDG_DATA_HOME, else ~/.local/share
// Every folder path ends in "/".
#include <optional>
#include <string>

namespace hw {

// The shell folder numbers the options object asks for.
constexpr int CSIDL_PERSONAL = 5;           // the user's Documents folder
constexpr int CSIDL_COMMON_DOCUMENTS = 46;  // the all-users Documents folder

// The folder with a trailing "/"; it is not created. nullopt when it cannot be determined
// (no such variable is set and the account has no home folder) or the number is unknown.
std::optional<std::string> GetSpecialFolder(int csidl);

std::string IncludeTrailingPathDelimiter(std::string path);
std::string ExcludeTrailingPathDelimiter(std::string path);

// Creates the folder and its parents when missing; false when it still does not exist.
bool ForceDirectories(const std::string& path);
bool DirectoryExists(const std::string& path);

}  // namespace hw
