/*
 * Carries SQLite's C calls for the history: every non-OK result becomes a SqliteError holding the
 * result code and a message, a Statement owns one prepared statement from prepare to finalize, and
 * exec and integerOf run one-off SQL. A caller binds parameters, calls step or run, reads columns
 * while step returns true, then reset lets the statement be used again.
 */
#include "history/Sqlite.h"

#include <sqlite3.h>

namespace history {

bool SqliteError::damaged() const
{
    // Extended result codes keep the primary code in their low eight bits, so every extended
    // corrupt code also counts as damaged.
    const int primary = m_code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool SqliteError::cannotOpen() const
{
    return (m_code & 0xFF) == SQLITE_CANTOPEN;
}

void fail(sqlite3* db, int code, const std::string& what)
{
    // With a connection the text is its latest error message; without one (a failed open) only the
    // generic text for the code is available.
    throw SqliteError(code, what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
}

void notOurs(const std::string& why)
{
    // Raised with the not-a-database code so that damaged() is true for it.
    throw SqliteError(SQLITE_NOTADB, "not a balance history: " + why);
}

Statement::Statement(sqlite3* db, const char* sql) : m_db(db)
{
    // Length -1 reads the SQL up to its terminating zero; only its first statement is prepared.
    const int code = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr);
    if (code != SQLITE_OK)
        fail(db, code, "cannot prepare a statement");
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

Statement& Statement::bind(int index, std::int64_t value)
{
    check(sqlite3_bind_int64(m_statement, index, value));
    return *this;
}

Statement& Statement::bind(int index, const std::string& value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so value may end right after the call; the
    // explicit length keeps any zero bytes inside it.
    check(sqlite3_bind_text(m_statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
    return *this;
}

bool Statement::step()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    fail(m_db, code, "cannot run a statement");
}

void Statement::run()
{
    // Steps through every row, discarding them; an error throws from step.
    while (step()) {
    }
}

std::int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::string Statement::textAt(int column) const
{
    const unsigned char* value = sqlite3_column_text(m_statement, column);
    // A NULL column gives an empty string; the byte count is read after the text so it measures
    // that text.
    return value ? std::string(reinterpret_cast<const char*>(value),
                               static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                 : std::string();
}

void Statement::reset()
{
    // Bindings are cleared too, so a kept statement starts its next use with every parameter NULL.
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

void Statement::check(int code)
{
    if (code != SQLITE_OK)
        fail(m_db, code, "cannot bind a value");
}

void exec(sqlite3* db, const char* sql)
{
    const int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        fail(db, code, std::string("cannot run ") + sql);
}

std::int64_t integerOf(sqlite3* db, const char* sql)
{
    Statement statement(db, sql);
    // Prepared anew on each call and finalized when the function returns.
    return statement.step() ? statement.integer(0) : 0;
}

} // namespace history
