/*
 * Holds the hits of a multi-glossary search compactly in THitDataset and sets
 * TMultiGlossarySearchTable up to use it as its dataset. Hits arrive either through beginHit,
 * setHitText and endHit, or through the MemDataset store hooks. Both paths pack the texts into one
 * UTF-8 buffer that Cell records address and keep each glossary's number and name once. storedRow
 * unpacks a hit on demand into one of four rotating Row buffers.
 */
#include "database/tmultiglossarysearchtable.h"

#include <algorithm>

using sql::Field;
using sql::FieldType;
using sql::Row;

void THitDataset::beginHit(qint64 glosNum, const QString& glosName, qint64 expNum) {
    pending_ = true;
    // The new hit starts with no cells, and firstCell is the next free index in cells_. A hit's
    // cells must therefore be contiguous: all setHitText calls for one hit come before the next
    // beginHit.
    hit_ = Hit{expNum, 0, quint32(cells_.size()), glossaryIndex(glosNum, glosName), 0, false};
}

void THitDataset::setHitText(int column, std::string_view utf8) {
    // Text given when no hit is under way, after endHit or dropHit, is ignored.
    if (!pending_) return;
    cells_.push_back(Cell{quint32(texts_.size()), quint32(utf8.size()), quint16(column)});
    texts_.append(utf8);
    ++hit_.cells;
}

void THitDataset::endHit() {
    if (!pending_) return;
    pending_ = false;
    // A hit gets its serial only when it is stored.
    hit_.serial = newSerial();
    hits_.push_back(hit_);
}

size_t THitDataset::memoryUsed() const {
    // Reserved capacity is counted, not only the part in use.
    return hits_.capacity() * sizeof(Hit) + cells_.capacity() * sizeof(Cell) + texts_.capacity();
}

quint32 THitDataset::glossaryIndex(qint64 glosNum, const QString& glosName) {
    // Hits come glossary by glossary: the last one is nearly always the one.
    for (size_t i = glossaries_.size(); i-- > 0;)
        if (glossaries_[i].first == glosNum && glossaries_[i].second == glosName) return quint32(i);
    glossaries_.emplace_back(glosNum, glosName);
    return quint32(glossaries_.size() - 1);
}

const Row& THitDataset::storedRow(int i) {
    const Hit& h = hits_.at(size_t(i));
    // The four buffers are reused in turn, so a returned row stays valid until four more calls:
    // fetching a fifth row overwrites the first one's buffer.
    Row& r = recent_[nextRecent_++ % recent_.size()];
    // Every column starts as NULL, so columns with no cell read as NULL.
    r.values.assign(size_t(columnCount()), QVariant());
    r.serial = h.serial;
    const auto& glos = glossaries_[h.glos];
    r.values[kGlosNumColumn] = glos.first;
    r.values[kGlosNameColumn] = glos.second;
    if (!h.expNumNull) r.values[kExpNumColumn] = h.expNum;
    for (quint32 c = h.firstCell; c < h.firstCell + h.cells; ++c) {
        const Cell& cell = cells_[c];
        // A cell whose column lies beyond the current column count is skipped.
        if (cell.column < r.values.size())
            r.values[cell.column] = QString::fromUtf8(texts_.data() + cell.offset, qsizetype(cell.length));
    }
    return r;
}

THitDataset::Hit THitDataset::makeHit(const Row& row) {
    // A column missing from the row reads as an invalid QVariant.
    const auto value = [&](int c) { return size_t(c) < row.values.size() ? row.values[size_t(c)] : QVariant(); };
    Hit h{value(kExpNumColumn).toLongLong(),
          row.serial,
          quint32(cells_.size()),
          glossaryIndex(value(kGlosNumColumn).toLongLong(), value(kGlosNameColumn).toString()),
          0,
          value(kExpNumColumn).isNull()};
    for (int c = kFirstTextColumn; c < int(row.values.size()); ++c) {
        // A NULL text stores no cell, so it reads back as NULL.
        if (row.values[size_t(c)].isNull()) continue;
        const QByteArray text = row.values[size_t(c)].toString().toUtf8();
        cells_.push_back(Cell{quint32(texts_.size()), quint32(text.size()), quint16(c)});
        texts_.append(text.constData(), size_t(text.size()));
        ++h.cells;
    }
    return h;
}

int THitDataset::storeInsert(int pos, Row row) {
    // An out-of-range position is clamped, so the row is prepended or appended.
    pos = std::clamp(pos, 0, int(hits_.size()));
    hits_.insert(hits_.begin() + pos, makeHit(row));
    return pos;
}

int THitDataset::storeUpdate(int i, Row row) {
    // The old texts stay unused in the store until it is emptied.
    hits_.at(size_t(i)) = makeHit(row);
    return i;
}

void THitDataset::storeRemove(int i) {
    hits_.erase(hits_.begin() + i);
}

void THitDataset::clearStore() {
    hits_.clear();
    cells_.clear();
    texts_.clear();
    glossaries_.clear();
    // The buffers are shrunk as well as emptied, so the memory is released and memoryUsed falls.
    hits_.shrink_to_fit();
    cells_.shrink_to_fit();
    texts_.shrink_to_fit();
    pending_ = false;
}

int THitDataset::findStored(quint64 serial) {
    // The serials are searched one by one.
    for (size_t i = 0; i < hits_.size(); ++i)
        if (hits_[i].serial == serial) return int(i);
    return -1;
}

TMultiGlossarySearchTable::TMultiGlossarySearchTable() : MemTable(std::make_unique<THitDataset>()) {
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
    // The rows come only from the search, so selecting leaves them as they are.
    return true;
}

void TMultiGlossarySearchTable::EmptyTable() {
    MemTable->emptyTable();
}
