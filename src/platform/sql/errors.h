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

}  // namespace sql
