#include "database/tmultiglossarysearchtable.h"

using sql::Field;
using sql::FieldType;

TMultiGlossarySearchTable::TMultiGlossarySearchTable() : MemTable(std::make_unique<sql::MemDataset>()) {
    Field& glosNum = MemTable->addField(QStringLiteral("iGlosNum"), FieldType::Integer);
    glosNum.visible = false;
    Field& glosName = MemTable->addField(QStringLiteral("cGlosName"), FieldType::String);
    glosName.size = 2000;
    glosName.displayWidth = 35;
    glosName.visible = true;
    glosName.label = QStringLiteral("Glossary Name");
    Field& expNum = MemTable->addField(QStringLiteral("iExpNum"), FieldType::Integer);
    expNum.visible = false;
    for (int i = 1; i <= kLanguageColumns; ++i) {
        Field& exp = MemTable->addField(QStringLiteral("cMgsExp") + QString::number(i), FieldType::String);
        exp.size = 1000;
        exp.visible = false;
        exp.displayWidth = 20;
    }
    MemTable->open();
    // The query's events stay with the query, which is never opened: the rows of
    // the in-memory table reach no hook and no file.
    DataSet = MemTable.get();
}

TMultiGlossarySearchTable::~TMultiGlossarySearchTable() {
    DataSet = Query.get();
}

bool TMultiGlossarySearchTable::SelectAll() {
    return true;
}

void TMultiGlossarySearchTable::EmptyTable() {
    MemTable->emptyTable();
}
