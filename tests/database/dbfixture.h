#pragma once
// An open database for table objects: a fresh file held in g_DBConn.

#include "database/global.h"
#include "support/tempdb.h"

namespace testing_support {

class OpenDbFixture {
public:
    OpenDbFixture() {
        g_DBConn = db.open();
        g_PathAndDB = db.path();
    }
    ~OpenDbFixture() {
        g_DBConn.reset();
        g_PathAndDB.clear();
        aSortConf.clear();
    }
    sql::Connection& conn() { return *g_DBConn; }
    TempDb db;
};

}  // namespace testing_support
