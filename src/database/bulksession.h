#pragma once
// One bulk change through a table object (a paste, an import, a re-sort): a
// single change scope around all its posts, with the views of the dataset kept
// silent until it ends. commit() keeps what was done (also after a Cancel); a
// session ended without commit() leaves the file as it was.

#include "database/tbasetable.h"

class TBulkSession {
public:
    explicit TBulkSession(TBaseTable& table);
    ~TBulkSession();
    TBulkSession(const TBulkSession&) = delete;
    TBulkSession& operator=(const TBulkSession&) = delete;
    void commit();

private:
    TBaseTable& table_;
    std::unique_ptr<sql::ChangeScope> scope_;
};
