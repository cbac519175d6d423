#pragma once
// Text helpers for the SQL of report templates and for the filters the report and billing
// pages build: joining conditions, inserting a filter into a SELECT, finding table aliases.
#include <string>

namespace hw {

// a when b is empty; b when a is empty; else a + " AND " + b.
std::string AppendCondition(const std::string& a, const std::string& b);

// Puts `filter` into `sql`: before the first "GROUP BY ", else "HAVING ", else "ORDER BY ",
// else at the end; joined with " WHERE " when the text holds no "WHERE ", else after the
// template's own condition, which is put in parentheses first ("WHERE (a OR b) AND filter"), so
// that an OR in it cannot reach past the filter. The keywords are found as plain upper-cased
// substrings with their trailing blank, so a keyword followed by a line break is not found. An
// empty filter leaves sql unchanged.
std::string InsertFilter(const std::string& sql, const std::string& filter);

// The text between the first "SELECT " and the following "FROM" (any case), as written.
std::string SelectList(const std::string& sql);

// The alias prefix ("e.") of `column` in the select list, empty when the list does not qualify it.
std::string SelectListPrefix(const std::string& sql, const std::string& column);

// The alias prefix ("c.") of the first table of the comma-separated list `tables` that occurs in
// a query with " join "; empty for a query without joins or when no listed table occurs. A table
// written without an alias gives its own name as the prefix.
std::string JoinTableAlias(const std::string& sql, const std::string& tables);

// The sub-report query with ":p1" (any case, as a whole word) replaced by `value` as a quoted
// text literal, outside the query's own text literals.
std::string WithReportParameter(const std::string& sql, const std::string& value);

}  // namespace hw
