#pragma once
#include <QString>
#include <stdexcept>

namespace sql {

// An error of the database engine or of the dataset layer. The text is the
// engine's own message where there is one.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), code_(code) {}
    int code() const { return code_; }
    QString message() const { return QString::fromStdString(what()); }

private:
    int code_;
};

// What a dataset over a connection that has been closed says to every command.
inline QString closedDatabaseMessage() {
    return QStringLiteral("The database this table was read from has been closed");
}

// A statement that failed because another program holds the file locked.
inline bool inUseByAnotherProgram(const DatabaseError& e) {
    return e.code() == 5;  // SQLITE_BUSY
}

// What an operation is told when another program keeps the file locked past the wait.
inline QString databaseInUseMessage() {
    return QStringLiteral("The Database Is In Use By Another Program.  Please Try Again Later.");
}

}  // namespace sql
