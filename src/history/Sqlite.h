#pragma once
// A thin wrapper of SQLite's C interface for the history file: failures as exceptions with
// SQLite's code and message, prepared statements that finalize themselves, and a kept
// statement reset after each use.

#include <cstdint>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace history {

// A failure of SQLite: its result code and message. A damaged file (or one that is not a
// history database) is one the store moves aside.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    bool damaged() const;
    bool cannotOpen() const;

private:
    int m_code;
};

// Raises the failure of code, with the database's message when there is a database.
[[noreturn]] void fail(sqlite3* db, int code, const std::string& what);
// A file that is an SQLite database of another program, or ours with its tables missing.
[[noreturn]] void notOurs(const std::string& why);

class Statement {
public:
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, const std::string& value);
    // The next row: true while there is one.
    bool step();
    void run();
    std::int64_t integer(int column) const;
    bool isNull(int column) const;
    std::string textAt(int column) const;
    // Unbound and at its start again, for the next use of a kept statement.
    void reset();

private:
    void check(int code);

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// A kept statement, reset after each use.
class Use {
public:
    explicit Use(Statement& statement) : m_statement(statement) {}
    ~Use() { m_statement.reset(); }
    Statement* operator->() { return &m_statement; }

private:
    Statement& m_statement;
};

// Runs SQL that gives no rows.
void exec(sqlite3* db, const char* sql);
// The first column of the first row of a query; 0 when it gives none.
std::int64_t integerOf(sqlite3* db, const char* sql);

} // namespace history
