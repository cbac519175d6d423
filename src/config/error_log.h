#pragma once
// Appending to the text logs ("TBHErrors.log", "TBMail.log").
#include <string>

namespace hw {

// Adds the line at the end of the file and writes the whole file back as UTF-16LE with one
// byte-order mark, whatever encoding it had. The line is written as given. Appends are
// serialised across the process, so concurrent callers all keep their lines. Returns false
// (and drops the line) when the file cannot be read or written.
bool AppendLineToFile(const std::string& file, const std::string& line);

}  // namespace hw
