#include "data/lookups/login.h"

#include "data/dialect.h"
#include "data/password_hash.h"
#include "data/textfns.h"

namespace hw {
namespace {

const std::string kAdministrator = "Administrator";

db::Rows SelectAdministrator(db::Connection& db)
{
    return db.Query("SELECT EmployeeID," + LevelColumn(db.Protocol()) +
                    " FROM Employees WHERE EmployeeID = " + SqlTextLiteral(kAdministrator));
}

// Written active: the account must appear in the login list, whatever the column's default.
void InsertAdministrator(db::Connection& db, const TConfig& cfg)
{
    const std::string record = HashPassword(cfg.InitialAdminPassword);
    const std::string name = SqlTextLiteral(kAdministrator);
    db.Execute("INSERT INTO Employees (EmployeeID,Name," + LevelColumn(db.Protocol()) + ",Password,Active) VALUES (" +
               name + "," + name + ",'A'," + SqlTextLiteral(record) + "," + cfg.SQLTrue + ")");
}

// Replaces a matching stored password (a plain value, or a record of older costs) by a new hash
// record. The login goes on whatever happens here: the stored value still works and the next
// login tries again.
void UpgradeStoredPassword(DataFns& fns, const std::string& loginID, const std::string& password)
{
    try {
        fns.Db().Execute("UPDATE Employees SET Password=" + SqlTextLiteral(HashPassword(password)) +
                         " WHERE EmployeeID=" + SqlTextLiteral(loginID));
    } catch (const PasswordHashBusy&) {
        // Many logins at once: this one is not worth refusing for an upgrade.
    } catch (const db::Error& e) {
        fns.Config().AppendToErrorLog("Could not replace the stored password of employee " + loginID +
                                      " with a hash record: " + e.what());
    }
}

}  // namespace

void EnsureAdministratorAccount(DataFns& fns)
{
    db::Connection& db = fns.Db();
    const db::Rows rows = SelectAdministrator(db);
    if (rows.empty()) {
        try {
            InsertAdministrator(db, fns.Config());
        } catch (const db::Error&) {
            // Another session may have created the account in the meantime; only a failure
            // that leaves no account is a failure.
            if (SelectAdministrator(db).empty())
                throw;
        }
        return;
    }
    if (rows.front().Text("Level") != "A")
        db.Execute("UPDATE Employees SET " + LevelColumn(db.Protocol()) +
                   "='A' WHERE EmployeeID = " + SqlTextLiteral(kAdministrator));
}

std::string LoadLoginList(DataFns& fns, PickList& list)
{
    list.clear();
    try {
        EnsureAdministratorAccount(fns);
        TConfig& cfg = fns.Config();
        const db::Rows rows = fns.Db().Query("SELECT EmployeeID,Name FROM Employees WHERE Active=" + cfg.SQLTrue +
                                             " ORDER BY EmployeeID");
        for (const db::Row& row : rows)
            list.push_back(row.Text("EmployeeID"));
        cfg.EmployeesChanged = false;
    } catch (const db::Error& e) {
        return e.what();
    } catch (const PasswordHashBusy& e) {
        // Only while the Administrator account is being made, during a burst of logins.
        return e.what();
    }
    return {};
}

int CheckLogin(DataFns& fns, const std::string& loginID, const std::string& password)
{
    EnsureAdministratorAccount(fns);
    db::Connection& db = fns.Db();
    const db::Rows rows = db.Query("SELECT EmployeeID,Password," + LevelColumn(db.Protocol()) +
                                   " FROM Employees WHERE EmployeeID=" + SqlTextLiteral(loginID));
    if (rows.empty())
        return kLoginUnknownID;

    const std::string entered = TrimText(password);
    const std::string stored = rows.front().Text("Password");
    bool matches = false;
    if (IsPasswordHashRecord(stored)) {
        matches = VerifyPasswordHash(stored, entered);
        if (matches && PasswordHashNeedsUpgrade(stored))
            UpgradeStoredPassword(fns, loginID, entered);
    } else {
        // Existing data may still hold the password itself: accepted once, then stored hashed.
        matches = stored == entered;
        if (matches)
            UpgradeStoredPassword(fns, loginID, entered);
    }
    if (!matches)
        return kLoginWrongPassword;

    const std::string level = rows.front().Text("Level");
    TConfig& cfg = fns.Config();
    cfg.LoginID = loginID;
    cfg.SecurityLevel = UserLevelOf(level);
    return kLoginAccepted;
}

}  // namespace hw
