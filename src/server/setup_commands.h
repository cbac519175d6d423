#pragma once
// The executable's maintenance commands: creating the schema and preparing the embedded default.
#include <iosfwd>
#include <string>

namespace hw {

// `hourwise --init-db [--demo]`: creates the tables in the database named by the machine
// options (and loads the demo data). Returns the process exit code; progress and errors go to
// the streams.
int RunInitDatabase(const std::string& programFolder, bool withDemo, std::ostream& out, std::ostream& err);

// `hourwise --prepare-default`: when no machine options file exists yet, writes one for the
// embedded SQLite database; installs the data folder with its Languages/ and Reports/ folders
// from share/; creates the SQLite database with its tables when the file is missing.
int RunPrepareDefault(const std::string& programFolder, std::ostream& out, std::ostream& err);

}  // namespace hw
