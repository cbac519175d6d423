#pragma once
// The executable's maintenance commands: creating and upgrading the schema, preparing the
// embedded default, and the schema check the server makes before it starts.
#include <iosfwd>
#include <string>

namespace hw {

// `hourwise --init-db [--demo]`: creates the tables in the database named by the machine
// options (and loads the demo data). Returns the process exit code; progress and errors go to
// the streams.
int RunInitDatabase(const std::string& programFolder, bool withDemo, std::ostream& out, std::ostream& err);

// `hourwise --upgrade-db`: raises the schema of the database named by the machine options to the
// program's version (nothing to do when it is there already).
int RunUpgradeDatabase(const std::string& programFolder, std::ostream& out, std::ostream& err);

// Why the server must not start on the configured database: its schema is older than the
// program (naming the upgrade command) or newer. Empty when the schema fits, and when the
// database cannot be reached now (the connection page deals with that) or holds no tables.
std::string SchemaRefusal(const std::string& programFolder);

// `hourwise --prepare-default`: when no machine options file exists yet, writes one for the
// embedded SQLite database; installs the data folder with its Languages/ and Reports/ folders
// from share/; creates the SQLite database with its tables when the file is missing.
int RunPrepareDefault(const std::string& programFolder, std::ostream& out, std::ostream& err);

}  // namespace hw
