#include <gtest/gtest.h>

#include <functional>

#include "platform/sql/keysetquery.h"
#include "support/tempdb.h"

using namespace sql;
using testing_support::column0;
using testing_support::TempDb;

namespace {

// A table T with an integer key iNum and text columns, read by key through q, which writes back.
struct KeyedTable {
    TempDb db;
    std::unique_ptr<Connection> conn = db.open();
    KeysetQuery q{conn.get(), "iNum"};

    explicit KeyedTable(const QStringList& texts) {
        conn->exec("create table T (iNum Integer Primary Key, " + texts.join(" WideChar, ") + " WideChar)");
        q.addField("iNum", FieldType::Integer).key = true;
        for (const QString& t : texts) q.addField(t);
        q.afterPost = [this](Dataset&) { q.applyUpdates(); };
        q.afterDelete = [this](Dataset&) { q.applyUpdates(); };
    }
};

// A table of a few pages of rows with repeated sort values.
struct KeysetFixture : KeyedTable {
    KeysetFixture() : KeyedTable({"cText", "cSort"}) {
        for (int i = 0; i < 300; ++i)
            conn->exec(QString("insert into T (cText, cSort) values ('t%1', '%2')").arg(i).arg(QChar('a' + (i * 7) % 26)));
        conn->exec("insert into T (cText, cSort) values ('null key', NULL)");
        conn->commit();
    }
    void open(const QString& order) {
        q.setSql("select * from T " + order);
        q.open();
    }
    QStringList order() {
        QStringList keys;
        for (int i = 0; i < q.recordCount(); ++i) keys << q.cell(i, 0).toString();
        return keys;
    }
    QStringList literal(const QString& order) { return column0(*conn, "select iNum from T " + order); }
};

}  // namespace

TEST(KeysetQueryTest, KeepsTheOrderOfTheStatementInBothDirections) {
    KeysetFixture f;
    for (const QString order : {"order by upper(cSort)", "order by upper(cSort) desc", "order by iNum desc", "",
                                "where cText like '%1%' or cSort is null order by upper(cSort)",
                                "where cText like '%2%' order by upper(cSort) desc",
                                "where iNum > 250 order by iNum desc"}) {
        f.open(order);
        EXPECT_TRUE(f.q.keyed());
        EXPECT_EQ(f.order(), f.literal(order)) << order.toStdString();
    }
}

TEST(KeysetQueryTest, APostedRowGoesBackInItsPlaceWithoutReadingTheTableAgain) {
    KeysetFixture f;
    const QString order = "order by upper(cSort) desc";
    f.open(order);
    f.q.moveTo(150);
    const qint64 key = f.q.fieldByName("iNum").asInteger();
    f.q.edit();
    f.q.fieldByName("cSort").setValue("zz");
    f.q.post();
    EXPECT_EQ(f.q.recNo(), 0);  // zz sorts first, descending
    EXPECT_EQ(f.q.fieldByName("iNum").asInteger(), key);
    f.q.append();
    f.q.fieldByName("cText").setValue("new");
    f.q.fieldByName("cSort").setValue("m");
    f.q.post();
    EXPECT_EQ(f.q.fieldByName("iNum").asInteger(), 302);
    EXPECT_EQ(f.order(), f.literal(order));
    EXPECT_EQ(f.q.positionOfKey(302), f.q.recNo());
}

// Many rows deleted one after another (as a cut does), with posts and appends between:
// every row is found by its key where it now is, in each order.
TEST(KeysetQueryTest, EveryKeyIsFoundWhereItIsAfterDeletesPostsAndAppends) {
    for (const QString order : {"order by upper(cSort)", "order by upper(cSort) desc", "order by iNum desc"}) {
        KeysetFixture f;
        f.open(order);
        const auto everyKeyInPlace = [&] {
            for (int i = 0; i < f.q.recordCount(); ++i)
                if (f.q.positionOfKey(f.q.cell(i, 0).toLongLong()) != i) return false;
            return true;
        };
        ASSERT_TRUE(everyKeyInPlace());
        // Ahead through the rows, deleting every other one by key, as the rows after it move up.
        std::vector<qint64> keys;
        for (int i = 10; i < 200; i += 2) keys.push_back(f.q.cell(i, 0).toLongLong());
        for (const qint64 key : keys) {
            ASSERT_TRUE(f.q.moveToKey({key}));
            f.q.remove();
        }
        EXPECT_EQ(f.q.positionOfKey(keys.front()), -1);
        EXPECT_TRUE(everyKeyInPlace()) << order.toStdString();
        // A post that moves its row, an append, then more deletes from the back.
        f.q.moveTo(5);
        f.q.edit();
        f.q.fieldByName("cSort").setValue("n");
        f.q.post();
        f.q.append();
        f.q.fieldByName("cSort").setValue("c");
        f.q.post();
        for (int i = f.q.recordCount() - 1; i > 150; i -= 3) {
            ASSERT_TRUE(f.q.moveToKey({f.q.cell(i, 0).toLongLong()}));
            f.q.remove();
        }
        EXPECT_EQ(f.order(), f.literal(order)) << order.toStdString();
        EXPECT_TRUE(everyKeyInPlace()) << order.toStdString();
    }
}

// Many rows deleted as one change, kept by key or read whole: each through the
// delete events, the rest in order with their keys in place; a stop part-way or a
// failing event takes the whole change back.
TEST(KeysetQueryTest, RowsDeletedTogetherLeaveInOnePassOrNotAtAll) {
    for (const QString order : {"order by upper(cSort) desc", "order by iNum", "where iNum < 400 order by cText"}) {
        SCOPED_TRACE(order.toStdString());
        KeysetFixture f;
        f.open(order);
        const QStringList before = f.order();
        std::vector<int> rows;
        QStringList gone;
        for (int i = 290; i > 3; i -= 3) rows.push_back(i);  // in any order
        for (int r : rows) gone << before[r];
        int deleted = 0;
        f.q.beforeDelete = [&](Dataset&) { ++deleted; };
        f.q.moveTo(2);
        // Stopped before the last row: nothing changes.
        EXPECT_FALSE(f.q.removeRows(rows, [&](qint64 done) { return done < qint64(rows.size()) - 1; }));
        EXPECT_EQ(f.order(), before);
        EXPECT_EQ(f.literal(order), before);
        EXPECT_EQ(f.q.recNo(), 2);
        // A failing delete event part-way: nothing changes either.
        deleted = 0;
        f.q.afterDelete = [&](Dataset&) {
            f.q.applyUpdates();
            if (deleted == 40) throw DatabaseError("refused");
        };
        EXPECT_THROW(f.q.removeRows(rows), DatabaseError);
        EXPECT_EQ(f.order(), before);
        EXPECT_EQ(f.literal(order), before);
        EXPECT_EQ(f.q.recNo(), 2);

        f.q.afterDelete = [&](Dataset&) { f.q.applyUpdates(); };
        deleted = 0;
        f.q.moveTo(2);
        EXPECT_TRUE(f.q.removeRows(rows));
        EXPECT_EQ(deleted, int(rows.size()));
        QStringList expected = before;
        for (const QString& k : gone) expected.removeOne(k);
        EXPECT_EQ(f.order(), expected);
        EXPECT_EQ(f.literal(order), expected);
        // The row after the last one deleted is current.
        EXPECT_EQ(f.q.fieldByName("iNum").asString(), before[291]);
        if (f.q.keyed()) {
            for (int i = 0; i < f.q.recordCount(); ++i) EXPECT_EQ(f.q.positionOfKey(expected[i].toLongLong()), i);
        }
    }
}

TEST(KeysetQueryTest, RowsAppendedWhileViewsAreSilentAreSortedWhenTheyWake) {
    KeysetFixture f;
    const QString order = "order by upper(cSort)";
    f.open(order);
    f.q.disableControls();
    for (const char* s : {"q", "b", "x"}) {
        f.q.append();
        f.q.fieldByName("cSort").setValue(s);
        f.q.post();
    }
    f.q.enableControls();
    EXPECT_EQ(f.order(), f.literal(order));
}

TEST(KeysetQueryTest, PagesAreReadAgainAfterAnotherWriterAndAnUnreadableTableShowsEmptyCells) {
    KeysetFixture f;
    f.open("order by iNum");
    EXPECT_EQ(f.q.cell(199, 1).toString(), "t199");
    Query other(f.conn.get());
    other.setSql("update T set cText = 'changed' where iNum = 200");
    other.execSql();
    EXPECT_EQ(f.q.cell(199, 1).toString(), "changed");
    f.conn->exec("drop table T");
    EXPECT_FALSE(f.q.cell(250, 1).isValid());  // nothing thrown while painting
    f.q.moveTo(250);
    EXPECT_THROW(f.q.edit(), DatabaseError);  // the error comes with the next command
}

// A row deleted by another writer while it was being edited: the post fails and the row
// keeps its edit, typed and untouched fields alike, to be cancelled or posted again.
TEST(KeysetQueryTest, AnEditOfARowDeletedMeanwhileFailsAndKeepsTheEdit) {
    for (const bool sameConnection : {true, false}) {
        KeysetFixture f;
        f.open("order by iNum");
        f.q.moveTo(2);
        f.q.edit();
        f.q.fieldByName("cText").setValue("typed");
        auto second = sameConnection ? nullptr : f.db.second();
        Connection& other = sameConnection ? *f.conn : *second;
        other.exec("delete from T where iNum = 3");
        other.commit();
        EXPECT_THROW(f.q.post(), DatabaseError) << sameConnection;
        EXPECT_EQ(f.q.state(), DsState::Edit) << sameConnection;
        EXPECT_EQ(f.q.fieldByName("cText").asString() + "/" + f.q.fieldByName("cSort").asString(), "typed/o")
            << sameConnection;
    }
}

TEST(KeysetQueryTest, OtherStatementsAreReadWhole) {
    KeysetFixture f;
    f.q.setSql("select iNum, cText, cSort from T where iNum < 5 order by cText");
    f.q.open();
    EXPECT_FALSE(f.q.keyed());
    EXPECT_EQ(f.q.recordCount(), 4);
}

namespace {
// Rows b, d, f, h sorted by their text; a post re-sorts the row it writes.
struct SortedFixture : KeyedTable {
    SortedFixture() : KeyedTable({"cText"}) {
        conn->exec("insert into T (cText) values ('h'), ('f'), ('d'), ('b')");
        conn->commit();
        q.setSql("select * from T order by upper(cText)");
        q.open();
    }
    QString current() { return q.fieldByName("cText").asString(); }
    QString rows() {
        QString out;
        for (int i = 0; i < q.recordCount(); ++i) out += q.cell(i, 1).toString();
        return out;
    }
};
}  // namespace

// A move that posts first goes to the row that the user saw at its target, wherever the post puts it.
TEST(KeysetQueryTest, AMoveThatPostsFirstLandsOnTheRowAskedFor) {
    struct Case {
        const char* name;
        int row;           // the row changed (-1: a new row inserted before row 1)
        const char* text;  // typed into it (nullptr: nothing)
        std::function<void(Dataset&)> move;
        const char* landed;
        const char* after;  // the rows afterwards
    };
    const Case cases[] = {
        {"moveTo below", 0, "z", [](Dataset& d) { d.moveTo(2); }, "f", "dfhz"},
        {"moveTo above", 3, "a", [](Dataset& d) { d.moveTo(1); }, "d", "abdf"},
        {"moveTo itself", 0, "z", [](Dataset& d) { d.moveTo(0); }, "z", "dfhz"},
        {"next", 0, "z", [](Dataset& d) { d.next(); }, "d", "dfhz"},
        {"prior", 3, "a", [](Dataset& d) { d.prior(); }, "f", "abdf"},
        {"next on the last row", 3, "a", [](Dataset& d) { d.next(); }, "a", "abdf"},
        {"moveTo past a new row", -1, "g", [](Dataset& d) { d.moveTo(3); }, "f", "bdfgh"},
        {"next from an untouched new row", -1, nullptr, [](Dataset& d) { d.next(); }, "d", "bdfh"},
        {"moveTo the new row", -1, "a", [](Dataset& d) { d.moveTo(1); }, "a", "abdfh"},
        {"by key", 0, "z", [](Dataset& d) { EXPECT_TRUE(d.moveToKey({qint64(2)})); }, "f", "dfhz"},
    };
    for (const Case& c : cases) {
        SortedFixture f;
        if (c.row < 0) {
            f.q.moveTo(1);
            f.q.insert();
        } else {
            f.q.moveTo(c.row);
            f.q.edit();
        }
        if (c.text) f.q.fieldByName("cText").setValue(c.text);
        c.move(f.q);
        EXPECT_EQ(f.q.state(), DsState::Browse) << c.name;
        EXPECT_EQ(f.current(), c.landed) << c.name;
        EXPECT_EQ(f.rows(), c.after) << c.name;
    }
}

TEST(KeysetQueryTest, AMoveToAKeyThatIsNotThereStaysAfterThePost) {
    SortedFixture f;
    f.q.edit();
    f.q.fieldByName("cText").setValue("z");
    EXPECT_FALSE(f.q.moveToKey({qint64(99)}));
    EXPECT_EQ(f.current(), "z");
    EXPECT_EQ(column0(*f.conn, "select cText from T where iNum = 4"), QStringList{"z"});
}

// Once the connection is closed, the rows cannot be read: cells show empty, commands fail with a clear error.
TEST(KeysetQueryTest, AQueryWhoseConnectionHasClosedFailsClearly) {
    for (const QString& order : {QString("order by upper(cText)"), QString("order by cText")}) {
        SortedFixture f;
        f.q.setSql("select * from T " + order);
        f.q.open();
        f.q.edit();
        f.q.fieldByName("cText").setValue("typed");
        f.conn.reset();
        EXPECT_FALSE(f.q.cell(1, 1).isValid()) << order.toStdString();
        for (const std::function<void()>& use : std::initializer_list<std::function<void()>>{
                 [&] { f.q.post(); }, [&] { f.q.refresh(); }, [&] { f.q.next(); }, [&] { f.q.open(); },
                 [&] { f.q.execSql(); }}) {
            try {
                use();
                ADD_FAILURE() << "no error " << order.toStdString();
            } catch (const DatabaseError& e) {
                EXPECT_EQ(e.message(), closedDatabaseMessage());
            }
        }
        EXPECT_EQ(f.q.connection(), nullptr);
        f.q.cancel();
        EXPECT_THROW(f.q.edit(), DatabaseError) << order.toStdString();
    }
}

namespace {
// What walks read of a row: each field's text as cell() shows it, "<NULL>" for NULL.
QStringList shownTexts(Dataset& q, int row, const std::vector<int>& fields) {
    QStringList texts;
    for (int f : fields) {
        const QVariant v = q.cell(row, f);
        texts << (v.isNull() ? QString("<NULL>") : QString::fromLatin1(v.toString().toUtf8().toHex()));
    }
    return texts;
}
QStringList readTexts(CellTexts& r, int row, size_t count) {
    r.read(row);
    QStringList texts;
    for (size_t k = 0; k < count; ++k) {
        const auto t = r.text(k);
        texts << (!t ? QString("<NULL>") : QString::fromLatin1(QByteArray(t->data(), qsizetype(t->size())).toHex()));
    }
    return texts;
}

// Rows enough for windows read key by key and windows read by a pass over the table,
// their values of every kind a cell may hold.
struct ManyRows : KeyedTable {
    ManyRows() : KeyedTable({"cText", "cSort"}) {
        q.addField("cNum", FieldType::Integer);
        q.addField("cAny", FieldType::Unknown);
        conn->exec("alter table T add column cNum Integer");
        conn->exec("alter table T add column cAny");
        const QStringList values = {"NULL",
                                    "''",
                                    "' '",
                                    "'plain < & >'",
                                    "'Straße ﬁn'",
                                    "cast(x'C328E282' as text)",  // not UTF-8
                                    "cast(x'EFBBBF61' as text)",  // a byte order mark first
                                    "cast(x'610062' as text)",    // a NUL inside
                                    "cast(x'EDA080' as text)",    // a surrogate
                                    "'007'",
                                    "7",
                                    "2.5",
                                    "x'00FF'"};
        for (int i = 0; i < 5000; ++i) {
            const QString v = values[i % values.size()];
            conn->exec(QString("insert into T (cText, cSort, cNum, cAny) values (%1, '%2', %3, %4)")
                           .arg(v, QString::number((i * 7919) % 5000), values[(i + 3) % values.size()],
                                values[(i + 5) % values.size()]));
        }
        conn->commit();
    }
    const std::vector<int> fields = {1, 3, 4, 0, 1};  // cText, cNum, cAny, iNum, cText again
    std::vector<QStringList> walk(CellTexts& r) {
        std::vector<QStringList> rows;
        for (int i = 0; i < q.recordCount(); ++i) rows.push_back(readTexts(r, i, fields.size()));
        return rows;
    }
    std::vector<QStringList> cells() {
        std::vector<QStringList> rows;
        for (int i = 0; i < q.recordCount(); ++i) rows.push_back(shownTexts(q, i, fields));
        return rows;
    }
};
}  // namespace

TEST(KeysetQueryTest, WalksReadEveryRowAsItsCellsShowIt) {
    ManyRows f;
    for (const QString sql :
         {"select * from T order by upper(cSort)", "select * from T where cSort > '2' order by upper(cSort) desc",
          "select iNum, cText, cSort, cNum, cAny from T where iNum % 3 = 0"}) {
        f.q.setSql(sql);
        f.q.open();
        // Read ahead, while no row was read through the dataset...
        const auto walked = f.walk(*f.q.cellTexts(f.fields));
        const auto cells = f.cells();
        ASSERT_EQ(walked.size(), cells.size()) << sql.toStdString();
        for (size_t i = 0; i < cells.size(); ++i) ASSERT_EQ(walked[i], cells[i]) << sql.toStdString() << " row " << i;
        // ...and from the rows the dataset holds as read.
        EXPECT_EQ(f.walk(*f.q.cellTexts(f.fields)), cells) << sql.toStdString();
    }
}

TEST(KeysetQueryTest, WalksShowWritesOfOthersAndRowsBeingChangedHere) {
    ManyRows f;
    f.q.setSql("select * from T order by upper(cSort)");
    f.q.open();
    const std::vector<int> text = {1};
    const auto r = f.q.cellTexts(text);
    const auto textAt = [&](int row) { return readTexts(*r, row, 1); };
    const auto hex = [](const char* s) { return QStringList{QString::fromLatin1(QByteArray(s).toHex())}; };
    textAt(0);  // reads rows ahead
    const qint64 key = f.q.bookmarkAt(1).first().toLongLong();
    Query other(f.conn.get());
    other.setSql(QString("update T set cText = 'changed' where iNum = %1").arg(key));
    other.execSql();
    EXPECT_EQ(textAt(1), hex("changed"));
    // Rows read ahead while the walk was still rows before them.
    for (int i = 2; i < 129; ++i) textAt(i);
    other.setSql(QString("update T set cText = 'later' where iNum = %1").arg(f.q.bookmarkAt(450).first().toLongLong()));
    other.execSql();
    for (int i = 129; i < 450; ++i) textAt(i);
    EXPECT_EQ(textAt(450), hex("later"));

    f.q.moveTo(2);
    f.q.edit();
    f.q.fieldByName("cText").setValue("editing");
    EXPECT_EQ(textAt(2), hex("editing"));
    f.q.fieldByName("cSort").setValue("~");  // sorts last
    f.q.post();
    EXPECT_EQ(textAt(f.q.recordCount() - 1), hex("editing"));
    EXPECT_EQ(textAt(2), shownTexts(f.q, 2, text));

    f.q.moveTo(10);
    f.q.insert();
    f.q.fieldByName("cText").setValue("new");
    EXPECT_EQ(textAt(10), hex("new"));
    EXPECT_EQ(textAt(11), shownTexts(f.q, 11, text));
    f.q.cancel();
    EXPECT_EQ(textAt(10), shownTexts(f.q, 10, text));
    EXPECT_EQ(textAt(f.q.recordCount()), QStringList{"<NULL>"});

    f.conn->exec("drop table T");
    EXPECT_THROW(textAt(4000), DatabaseError);
}

// A row that cannot be read is shown empty, and never read as an empty row by what
// uses the rows: a walk throws, with the engine's message or, for another program's
// lock, the program's own words.
TEST(KeysetQueryTest, AWalkStopsAtARowThatCannotBeReadWhileItsCellShowsEmpty) {
    const struct {
        const char* cause;
        std::function<std::unique_ptr<Connection>(ManyRows&)> make;  // the cause, kept while it lives
        QString message;
    } causes[] = {
        {"another program's lock",
         [](ManyRows& f) {
             auto other = f.db.second();
             EXPECT_EQ(sqlite3_exec(other->handle(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
             return other;
         },
         databaseInUseMessage()},
        {"a dropped table",
         [](ManyRows& f) {
             f.conn->exec("drop table T");
             return std::unique_ptr<Connection>();
         },
         "no such table: T"},
    };
    for (const auto& c : causes) {
        SCOPED_TRACE(c.cause);
        ManyRows f;
        f.conn->setBusyTimeout(0);
        f.q.setSql("select * from T order by upper(cSort)");
        f.q.open();
        const std::vector<int> text = {1};
        const auto r = f.q.cellTexts(text);
        readTexts(*r, 0, 1);  // reads a first window of rows ahead
        f.conn->commit();
        const auto cause = c.make(f);
        EXPECT_EQ(f.q.cell(4000, 1), QVariant());
        try {
            readTexts(*r, 4000, 1);
            ADD_FAILURE() << "read";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        try {
            readTexts(*f.q.cellTexts(text), 4000, 1);
            ADD_FAILURE() << "read by a new walk";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}
