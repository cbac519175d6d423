#pragma once
// The default timesheet file "DefaultTimeSheet.csv" of the user data folder: the rows a new
// week starts with. One line per row, four fields separated by ";" (ClientID, ProjectID,
// TaskID, comment); fields holding ";" or a double quote are quoted with inner quotes doubled.
// UTF-16 little-endian with a byte-order mark, lines ending with CR LF.
#include <string>
#include <vector>

namespace hw {

struct DefaultTimesheetRow {
    std::string clientID;
    std::string projectID;
    std::string taskID;
    std::string comment;

    bool operator==(const DefaultTimesheetRow&) const = default;
};

inline constexpr const char* kDefaultTimesheetFileName = "DefaultTimeSheet.csv";

// The rows of the file's text (UTF-8, either line break).
std::vector<DefaultTimesheetRow> ParseDefaultTimesheet(const std::string& text);
// The file's text (UTF-8, CR LF after every line). A line break inside a field would start a
// row of its own when read back; it becomes a blank.
std::string FormatDefaultTimesheet(const std::vector<DefaultTimesheetRow>& rows);

// Reads the file; nothing when it is missing. Throws ConfigError when it cannot be read.
std::vector<DefaultTimesheetRow> ReadDefaultTimesheet(const std::string& path);
// Replaces the file. Throws ConfigError when it cannot be written (the old file stays).
void WriteDefaultTimesheet(const std::string& path, const std::vector<DefaultTimesheetRow>& rows);

}  // namespace hw
