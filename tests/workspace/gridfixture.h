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

    std::unique_ptr<sql::CellTexts> cellTexts(std::vector<int> fields) override {
        return std::make_unique<Texts>(*this, fields, KeysetQuery::cellTexts(fields));
    }

private:
    class Texts : public sql::CellTexts {
    public:
        Texts(GridRows& q, std::vector<int> fields, std::unique_ptr<sql::CellTexts> read)
            : CellTexts(q, fields), q_(q), count_(fields.size()), read_(std::move(read)) {}
        void read(int row) override {
            if (q_.cancelAtRow == row)
            if (TfrmMessage* m = shownProgressWindow()) m->btnCancel->click();
            read_->read(row);
            for (size_t k = 0; k < count_; ++k) {
                if (const auto t = read_->text(k))
                    setText(k, *t);
                else
                    setNull(k);
            }
    }

    private:
        GridRows& q_;
        size_t count_;
        std::unique_ptr<sql::CellTexts> read_;
    };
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
