#pragma once
// Process-wide state of the open database.

#include <QString>
#include <memory>
#include <vector>

#include "database/copybuffer.h"
#include "platform/sql/connection.h"

// One search and sort rule: every occurrence of FromString becomes ToString.
struct TSortConfRec {
    QString FromString;
    QString ToString;
};

// The open database; null when none is open. Its transaction is always open.
extern std::unique_ptr<sql::Connection> g_DBConn;
// The path of the open database; empty when none is open.
extern QString g_PathAndDB;
// The rules of the database opened last, in the order they apply.
extern std::vector<TSortConfRec> aSortConf;
// The expressions copy buffer, shared by every expressions window, and the name
// of the glossary it was filled from (empty when it is empty). Emptied when the
// program starts and released when it ends.
extern TCopyBuffer ACopyExp;
extern QString CopyFromGlos;
