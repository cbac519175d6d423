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
                    ",Active FROM Employees WHERE EmployeeID = " + SqlTextLiteral(kAdministrator));
}

// Written active: the account must appear in the login list, whatever the column's default. Its
// password is the initial one, known from the installation's documents: the first login must
// choose another.
void InsertAdministrator(db::Connection& db, const TConfig& cfg)
{
    const std::string record = HashPassword(cfg.InitialAdminPassword);
    const std::string name = SqlTextLiteral(kAdministrator);
    db.Execute("INSERT INTO Employees (EmployeeID,Name," + LevelColumn(db.Protocol()) +
               ",Password,Active,MustChangePassword) VALUES (" + name + "," + name + ",'A'," + SqlTextLiteral(record) +
               "," + cfg.SQLTrue + "," + cfg.SQLTrue + ")");
}

// Replaces a matching record of older hashing costs by a new one. The login goes on whatever
// happens here: the stored record still works and the next login tries again.
void UpgradeStoredPassword(DataFns& fns, const std::string& loginID, const std::string& password)
{
    try {
        fns.Db().Execute("UPDATE Employees SET Password=" + SqlTextLiteral(HashPassword(password)) +
                         " WHERE EmployeeID=" + SqlTextLiteral(loginID));
    } catch (const PasswordHashBusy&) {
        // Many logins at once: this one is not worth refusing for an upgrade.
    } catch (const db::Error& e) {
        fns.Config().AppendToErrorLog("Could not replace the stored password of employee " + loginID +
                                      " with a hash record of today's costs: " + e.what());
    }
}

// Spends a hash's time on an unknown ID, so that the answer's delay does not tell which IDs
// exist where the login ID is typed rather than chosen.
void SpendHashTime(const std::string& entered)
{
    static const std::string record = HashPassword("no such account");
    VerifyPasswordHash(record, entered);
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
    if (rows.front().Text("Level") != "A" || !rows.front().Bool("Active"))
        db.Execute("UPDATE Employees SET " + LevelColumn(db.Protocol()) + "='A', Active=" + fns.Config().SQLTrue +
                   " WHERE EmployeeID = " + SqlTextLiteral(kAdministrator));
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
        fns.State().EmployeesChanged = false;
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
    const db::Rows rows = db.Query("SELECT EmployeeID,Password,Active," + LevelColumn(db.Protocol()) +
                                   " FROM Employees WHERE EmployeeID=" + SqlTextLiteral(loginID));
    const std::string entered = TrimText(password);
    // An inactive employee cannot log in, whether the ID was chosen from the list or typed.
    if (rows.empty() || !rows.front().Bool("Active")) {
        if (fns.Config().TypedLoginID)
            SpendHashTime(entered);
        return kLoginUnknownID;
    }

    // Only hash records are accepted: the server hashes every stored plain password when it
    // starts (server/app.cpp), so a plain value in the column is no password.
    const std::string stored = rows.front().Text("Password");
    if (!IsPasswordHashRecord(stored) || !VerifyPasswordHash(stored, entered))
        return kLoginWrongPassword;
    if (PasswordHashNeedsUpgrade(stored))
        UpgradeStoredPassword(fns, loginID, entered);

    const std::string level = rows.front().Text("Level");
    SessionState& state = fns.State();
    state.LoginID = loginID;
    state.SecurityLevel = UserLevelOf(level);
    return kLoginAccepted;
}

int HashPlainPasswords(db::Connection& db)
{
    db::Transaction transaction(db);
    int hashed = 0;
    for (const db::Row& row : db.Query("SELECT EmployeeID,Password FROM Employees")) {
        const std::string stored = row.Text("Password");
        if (stored.empty() || IsPasswordHashRecord(stored))
            continue;
        // The login has always ignored blanks around a typed password: a stored value with them
        // could never have matched more than its trimmed self.
        db.Execute("UPDATE Employees SET Password=:p WHERE EmployeeID=:id",
                   {HashPassword(TrimText(stored)), row.Text("EmployeeID")});
        ++hashed;
    }
    transaction.Commit();
    return hashed;
}

}  // namespace hw
