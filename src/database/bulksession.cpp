#include "database/bulksession.h"

TBulkSession::TBulkSession(TBaseTable& table) : table_(table) {
    if (!table_.Query->connection()) throw sql::DatabaseError(QStringLiteral("No database is open"));
    scope_ = std::make_unique<sql::ChangeScope>(*table_.Query->connection());
    table_.DataSet->disableControls();
}

TBulkSession::~TBulkSession() {
    scope_.reset();  // rolls back unless committed
    table_.DataSet->enableControls();
}

void TBulkSession::commit() { scope_->commit(); }
