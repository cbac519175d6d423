#pragma once
// Appending to the text logs ("TBHErrors.log", "TBMail.log").
#include <cstdint>
#include <string>

namespace hw {

// Adds the line at the end of the file and writes the whole file back as UTF-16LE with one
// byte-order mark, whatever encoding it had. The line is written as given. Appends are
// serialised across the process, so concurrent callers all keep their lines. Returns false
// (and drops the line) when the file cannot be read or written.
//
// A log grows by a line per event for as long as the server runs: once the file has reached
// `maxBytes` it moves aside as "<file>.1" (an older "<file>.1" becomes "<file>.2", and so on up
// to `keptFiles`; the oldest goes) and the line starts a new file.
struct LogLimits {
    std::uintmax_t maxBytes = 1024 * 1024;
    int keptFiles = 5;
};
bool AppendLineToFile(const std::string& file, const std::string& line, const LogLimits& limits = {});

}  // namespace hw
