#pragma once
// A small set of clients, projects, tasks, phases, actions, divisions and employees that the
// pick-list and login tests share, and a connection that fails chosen statements.
#include <memory>
#include <string>

#include "config/config.h"
#include "config/session_state.h"
#include "data/db/connection.h"

namespace hw::test {

// The records (IDs in ID order, names in name order):
//   Clients   c1 "Zeta Corp" (overtime), c2 "Alpha Ltd" (no overtime), c3 "Mid Old" (inactive)
//   Projects  p1 "Build" c1, p2 "Audit" c2, p3 "Common" no client (NULL), p4 "Shared" no client
//             (''), p5 "Legacy" c1 inactive
//   Tasks     t1 "Design" p1, t2 "Test" p2, t3 "General" NULL, t4 "Misc" '', t5 "Retired" p1
//             inactive
//   Phases    h1 "Start" t1, h2 "Finish" t2, h3 "Any" NULL, h4 "Blank" '', h5 "Dropped" t1
//             inactive
//   Actions   a1 "Write", a2 "Call", a3 "Gone" inactive
//   Divisions d1 "North", d2 "South"
//   Employees Administrator (A, d2), boss "Boss" (M, d1), e1 "Carl" (U, boss, d1, type 1),
//             e2 "Dora" (U, boss, d1), e3 "Eve" (U, lead, inactive, d2), lead "Lead" (M),
//             tess "Tess" (T); every password is the hash record of "secret".
//   EmployeeProjects e1-p2; EmployeeTasks e1-t1, e1-t5
void InsertReferenceData(db::Connection& db);

// The hash record of "secret", made once per test binary (hashing is slow).
const std::string& SecretRecord();

// Default options with DataPath in a fresh temporary folder, removed with the object.
class TestConfig {
public:
    TestConfig();
    ~TestConfig();
    TestConfig(const TestConfig&) = delete;
    TestConfig& operator=(const TestConfig&) = delete;

    TConfig cfg{FormatSettings::Invariant()};
    SessionState state;

private:
    std::string folder_;
};

// Passes every statement to the wrapped connection, except those that contain failOn, which
// throw db::Error as a failing database would.
class FailingConnection : public db::Connection {
public:
    FailingConnection(db::Connection& inner, std::string failOn);
    db::Rows Query(const std::string& sql) override;
    long long Execute(const std::string& sql) override;
    db::Rows Query(const std::string& sql, const db::Values& values) override;
    long long Execute(const std::string& sql, const db::Values& values) override;
    void Begin() override { inner_.Begin(); }
    void Commit() override { inner_.Commit(); }
    void Rollback() override { inner_.Rollback(); }
    const std::string& Protocol() const override { return inner_.Protocol(); }
    long long StatementCount() const override { return inner_.StatementCount(); }

private:
    void FailIfMatched(const std::string& sql) const;
    db::Connection& inner_;
    std::string failOn_;
};

}  // namespace hw::test
