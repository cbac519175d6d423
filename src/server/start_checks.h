#pragma once
// Work the server does once when it starts, before it takes requests: stored passwords that are
// not hash records are hashed, and a database file that other local accounts can read is named.
#include <string>
#include <vector>

#include "config/config.h"

namespace hw {

// Hashes every plain stored password of the configured database in one transaction (the login
// accepts hash records only). Returns the lines for the server's log: how many were hashed, or
// why it could not be done; nothing when there was nothing to do or the database cannot be
// reached now (the connection page deals with that).
std::vector<std::string> HashPlainPasswordsAtStart(const TConfig& cfg);

// A warning when the embedded database file (and its journal) can be read by the file's group
// or by every local account; empty otherwise.
std::string DatabaseFileWarning(const TConfig& cfg);

}  // namespace hw
