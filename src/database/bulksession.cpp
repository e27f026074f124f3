#include "database/bulksession.h"

TBulkSession::TBulkSession(TBaseTable& table) : table_(table) {
    if (!table_.Query->connection()) throw sql::DatabaseError(QStringLiteral("No database is open"));
    // Many rows spread over a large table and its indexes: room for their pages while it lasts.
    table_.Query->connection()->exec(QStringLiteral("PRAGMA cache_size=-32768"));
    scope_ = std::make_unique<sql::ChangeScope>(*table_.Query->connection());
    table_.DataSet->disableControls();
}

TBulkSession::~TBulkSession() {
    scope_.reset();  // rolls back unless committed
    try {
        table_.Query->connection()->exec(QStringLiteral("PRAGMA cache_size=-2000"));
    } catch (...) {
        // Only the page cache's size: nothing to report.
    }
    table_.DataSet->enableControls();
}

void TBulkSession::commit() { scope_->commit(); }
