#pragma once
// The security level of an employee: one letter of Employees.Level, held as a type so that
// rights are asked by name (IsAdministrator) rather than by comparing letters.
#include <string>
#include <string_view>

namespace hw {

enum class UserLevel {
    Administrator,  // "A"
    Manager,        // "M"
    TeamManager,    // "T": counted as a manager in employee lists
    User,           // "U"
};

// The level of a stored Level text: its first letter. An empty text reads as "U"; so does a
// letter the system does not know, which gets no more than an ordinary user's rights.
constexpr UserLevel UserLevelOf(std::string_view level)
{
    if (level.empty())
        return UserLevel::User;
    switch (level.front()) {
    case 'A':
        return UserLevel::Administrator;
    case 'M':
        return UserLevel::Manager;
    case 'T':
        return UserLevel::TeamManager;
    default:
        return UserLevel::User;
    }
}

// The letter stored for the level ("A", "M", "T", "U").
inline std::string LevelLetter(UserLevel level)
{
    switch (level) {
    case UserLevel::Administrator:
        return "A";
    case UserLevel::Manager:
        return "M";
    case UserLevel::TeamManager:
        return "T";
    case UserLevel::User:
        break;
    }
    return "U";
}

constexpr bool IsAdministrator(UserLevel level)
{
    return level == UserLevel::Administrator;
}
// "M" and "T".
constexpr bool IsManagerLevel(UserLevel level)
{
    return level == UserLevel::Manager || level == UserLevel::TeamManager;
}

}  // namespace hw
