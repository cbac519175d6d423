// Rows that name a record, for the rename cascade and delete tests: one row in a referring table,
// with whatever else that row needs to be stored.
#pragma once

#include <string>
#include <string_view>

#include "data/db/connection.h"

namespace hw::test {

// Inserts a row of `table` whose `column` holds `id`; `n` keeps the keys of such rows apart.
void InsertReference(db::Connection& db, std::string_view table, std::string_view column, const std::string& id, int n);
// Rows of `table` whose `column` holds `id`.
long long CountReferences(db::Connection& db, std::string_view table, std::string_view column, const std::string& id);

}  // namespace hw::test
