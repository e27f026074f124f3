#pragma once
// A grid's rows for the walks over a grid (find, print): a table T in a fresh
// database file, read by key through a query whose first field, the key, is
// hidden; and what the progress window shows when a question comes up.

#include <QApplication>
#include <optional>

#include "platform/sql/keysetquery.h"
#include "support/scriptedprompter.h"
#include "support/tempdb.h"
#include "workspace/formmessage.h"
#include "workspace/longoperation.h"

namespace testing_support {

// The progress window on the screen, if any.
inline TfrmMessage* shownProgressWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<TfrmMessage*>(w); m && m->isVisible()) return m;
    return nullptr;
}

// A query that presses the progress window's Cancel button while it reads one row.
class GridRows : public sql::KeysetQuery {
public:
    using KeysetQuery::KeysetQuery;
    std::optional<int> cancelAtRow;

protected:
    const sql::Row& storedRow(int i) override {
        if (cancelAtRow == i)
            if (TfrmMessage* m = shownProgressWindow()) m->btnCancel->click();
        return KeysetQuery::storedRow(i);
    }
};

struct GridTable {
    TempDb db;
    std::unique_ptr<sql::Connection> conn = db.open();
    GridRows q{conn.get(), "iNum"};

    // Columns: iNum (the hidden key), then one text column per name; rows given
    // as texts, NULL where the QVariant is null.
    GridTable(const QStringList& columns, const std::vector<QVariantList>& rows) {
        conn->exec("create table T (iNum Integer Primary Key, " + columns.join(" WideChar, ") + " WideChar)");
        sql::Field& key = q.addField("iNum", sql::FieldType::Integer);
        key.key = true;
        key.visible = false;
        for (const QString& c : columns) q.addField(c);
        for (const QVariantList& r : rows) {
            sql::StatementLease st = conn->prepare("insert into T (" + columns.join(", ") + ") values (" +
                                                   QString("?, ").repeated(int(columns.size()) - 1) + "?)");
            for (int i = 0; i < r.size(); ++i) st->bind(i + 1, r[i], sql::FieldType::String);
            st->step();
        }
        conn->commit();
        q.afterPost = [this](sql::Dataset&) { q.applyUpdates(); };
        q.setSql("select * from T order by iNum");
        q.open();
    }
};

// Answers as scripted, and notes what the progress window showed at each question.
class WatchingPrompter : public ScriptedPrompter {
public:
    struct Seen {
        QString progressMessage;
        QString status;
    };
    std::vector<Seen> atQuestion;

    prompts::Button message(const QString& text, prompts::MsgType type, prompts::Buttons buttons,
                            prompts::Button defaultButton) override {
        TfrmMessage* m = shownProgressWindow();
        atQuestion.push_back(m ? Seen{m->lblMessage->text(), m->StatusBar1->PanelText(0)} : Seen{"<none>", ""});
        return ScriptedPrompter::message(text, type, buttons, defaultButton);
    }
};

}  // namespace testing_support
