// Commands that read rows to move, copy or report them, run while another
// program holds the database file locked: the wait shows in a window that is
// drawn and whose Cancel ends it, and the command stops there, once told in
// words, with the file and what it would have filled as they were, even though
// the lock is gone by the time it could go on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <functional>

#include "database/tconfigtable.h"
#include "database/tfontstylestable.h"
#include "pastefixture.h"
#include "showgrid.h"
#include "support/keyboardowner.h"
#include "workspace/backups.h"
#include "workspace/expressionpaste.h"
#include "workspace/formexpressions.h"
#include "workspace/formfontstyles.h"
#include "workspace/formglossaryindex.h"
#include "workspace/formmain.h"
#include "workspace/formmultiglossarysearch.h"
#include "workspace/formsettings.h"
#include "workspace/otherprogramlock.h"

namespace {

using testing_support::column0;
using testing_support::OtherProgramLock;
using testing_support::UserWhoCancelsTheWait;

struct OtherProgramLockTest : ::testing::Test, testing_support::PasteFixture {
    int big = 0, small = 0;
    static constexpr int kBigRows = 300;  // more than a window reads ahead for its grid

    OtherProgramLockTest() {
        TConfigTable config;
        config.CreateTable();
        big = addGlossary("Big", {"English", "French"});
        small = addGlossary("Small", {"English", "French"});
        TExpTable b(big);
        b.SelectAll();
        for (int i = 0; i < kBigRows; ++i) postRow(b, {QStringLiteral("word %1").arg(i, 3, 10, QChar('0')), "mot"});
        TExpTable s(small);
        s.SelectAll();
        postRow(s, {"cat", "chat"});
        g_DBConn->commit();
    }
    QStringList storedFile() {
        auto c = db.second();
        return column0(*c, QStringLiteral("select group_concat(cExp1, '|') from EXP%1").arg(big)) +
               column0(*c, QStringLiteral("select group_concat(cExp1, '|') from EXP%1").arg(small)) +
               column0(*c, QStringLiteral("select group_concat(cGlosName, '|') from GLOS"));
    }
    QString buffer() const {
        QStringList rows;
        for (qint64 r = 1; r <= ACopyExp.ExpressionCount(); ++r) rows << ACopyExp.Text(r, 1);
        return CopyFromGlos + ":" + rows.join('|');
    }
};

TEST_F(OtherProgramLockTest, AReaderStopsBeforeItChangesOrFillsAnythingAndSaysWhyOnce) {
    struct Reader {
        const char* name;
        // Runs the command as a user would; takes the lock itself (`lockNow`) where a user
        // would meet it; returns what the command would fill.
        std::function<QString(OtherProgramLockTest&, const std::function<void()>& lockNow)> run;
    };
    const auto expressionsWindow = [](OtherProgramLockTest& t, int glos) {
        auto* w = CreateForm<TfrmExpressions>(nullptr, glos);
        w->resize(900, 400);
        testing_support::showGridWindow(w);
        QApplication::processEvents();
        w->miGridToggleCopyMode->trigger();
        w->TheGrid->selectAll();
        CopyFromGlos = "Earlier";  // what another window copied
        t.prompter.clearSeen();
        return std::unique_ptr<TfrmExpressions>(w);
    };
    const Reader readers[] = {
        {"cut",
         [&](OtherProgramLockTest& t, const std::function<void()>& lockNow) {
             const auto w = expressionsWindow(t, t.big);
             lockNow();
             t.prompter.answer(prompts::Yes).answer(prompts::Ok);
             w->miGridCutExpressions->trigger();
             EXPECT_EQ(w->TheTable->DataSet->recordCount(), kBigRows);
             EXPECT_TRUE(w->CopyMode());
             EXPECT_EQ(SelectedGridRows(*w->TheGrid).size(), size_t(kBigRows));  // chosen to be cut again
             return t.buffer();
         }},
        {"copy",
         [&](OtherProgramLockTest& t, const std::function<void()>& lockNow) {
             const auto w = expressionsWindow(t, t.big);
             lockNow();
             t.prompter.answer(prompts::Ok);
             w->miGridCopyExpressions->trigger();
             return t.buffer();
         }},
        {"glossary cut",
         [](OtherProgramLockTest& t, const std::function<void()>& lockNow) {
             QPointer<TfrmGlossaryIndex> index = CreateForm<TfrmGlossaryIndex>(nullptr);
             testing_support::showGridWindow(index.data());
             EXPECT_TRUE(index->FindGlosNo(t.big));
             index->miGridCutGlossary->trigger();
             EXPECT_TRUE(index->FindGlosNo(t.small));
             t.prompter.clearSeen();
             t.prompter.answer(prompts::Yes);
             t.answerMatchup([&](TfrmLanguageMatchup&) { lockNow(); });  // taken while the user chooses
             t.prompter.answer(prompts::Ok);
             prompts::guard([&] { index->miGridPasteGlossaryClick(); });
             EXPECT_EQ(index->CutOrCopy(), 2);
             const QString cut = QString::number(index->CopyCutGlosNo());
             delete index.data();
             return cut;
         }},
        {"multi-glossary search",
         [](OtherProgramLockTest& t, const std::function<void()>& lockNow) {
             std::unique_ptr<TfrmMain> main(CreateForm<TfrmMain>(nullptr));
             main->miFileMultiGlossarySearchClick();
             TfrmMultiGlossarySearch* win = frmMultiGlossarySearch;
             win->chbFullWordSearch->setChecked(true);
             win->edtSearchText->setText("cat");
             t.prompter.clearSeen();
             // Taken when events first run: after the first glossary is searched.
             QTimer::singleShot(0, win, lockNow);
             t.prompter.answer(prompts::Ok);
             win->btnSearch->click();
             const int hits = win->TheTable->DataSet->recordCount();
             for (TfrmBase* f : main->TabForms()) delete f;
             return QString::number(hits);
         }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        const QStringList file = storedFile();
        ACopyExp.Clear();
        const QString before = reader.name == std::string("glossary cut")            ? QString::number(big)
                               : reader.name == std::string("multi-glossary search") ? QStringLiteral("0")
                                                                                     : QStringLiteral("Earlier:");
        std::unique_ptr<OtherProgramLock> lock;
        UserWhoCancelsTheWait user;
        const QString filled = reader.run(*this, [&] {
            g_DBConn->commit();  // no read lock of its own left
            lock = std::make_unique<OtherProgramLock>(db.path());
            user.setLock(lock.get());
        });
        lock.reset();
        EXPECT_EQ(filled, before);
        EXPECT_EQ(storedFile(), file);
        EXPECT_EQ(prompter.messages().filter(sql::databaseInUseMessage()).size(), 1)
            << prompter.messages().join('\n').toStdString();
        EXPECT_EQ(prompter.messages().last(), sql::databaseInUseMessage());
        EXPECT_EQ(user.waits, 1);
        EXPECT_TRUE(user.wasModal);
        EXPECT_GT(user.paints, 0);
        EXPECT_FALSE(TLongOperation::IsBusy());
        EXPECT_TRUE(prompter.allAnswered());
        prompter.clearSeen();
    }
}

// A copy of the file (a backup, Save As) that meets another program's lock
// waits as the program's statements do: in sight, ended by Cancel, told once in
// the program's words; nothing is made, replaced or trimmed, though the lock is
// gone by the time the copy could go on.
TEST_F(OtherProgramLockTest, ACopyOfTheFileWaitsInSightAndMakesNothingWhenCancelled) {
    const QString folder = QFileInfo(db.path()).absolutePath() + "/";
    const QString target = folder + "Copy.gsvn2";
    const QString oldBackup = folder + QFileInfo(db.path()).completeBaseName() + kBackupMarker + "20200101_080000." +
                              QFileInfo(db.path()).suffix();
    const struct Case {
        const char* name;
        QString problem;  // the message's first line
        std::function<void()> copy;
    } cases[] = {
        {"backup", "Problem Making A Database Backup.",
         [&] {
             Configuration.DatabaseBackupsToKeep = 1;  // the old backup goes once a new one is made
             prompter.answer(prompts::Ok);
             BackupDatabase(db.path(), QDateTime(QDate(2020, 2, 16), QTime(21, 58, 33)));
         }},
        {"save as", "Problem Saving Database As '" + target + "'.",
         [&] {
             std::unique_ptr<TfrmMain> main(CreateForm<TfrmMain>(nullptr));
             for (TfrmBase* f : main->TabForms()) delete f;
             prompter.answerFile(target).answer(prompts::Ok);
             main->miFileDatabaseSaveAsClick();
             EXPECT_EQ(g_PathAndDB, db.path());  // open again
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : {target, oldBackup}) {
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        const QStringList file = storedFile();
        g_DBConn->commit();
        OtherProgramLock lock(db.path());
        UserWhoCancelsTheWait user;
        user.setLock(&lock);
        prompter.clearSeen();
        c.copy();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
        for (const QString& f : {target, oldBackup}) {
            QFile kept(f);
            EXPECT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), "kept");
        }
        EXPECT_EQ(storedFile(), file);
        EXPECT_EQ(prompter.messages(), QStringList({c.problem + "\r\r" + sql::databaseInUseMessage()}));
        EXPECT_EQ(user.waits, 1);
        EXPECT_TRUE(user.wasModal);
        EXPECT_GT(user.paints, 0);
        EXPECT_FALSE(TLongOperation::IsBusy());
        EXPECT_TRUE(prompter.allAnswered());
    }
}

// Commands whose first look at the file is a table's check of its own columns,
// which adds what it finds missing (saving the database's settings, the font
// styles window): under another program's lock the check is no sign of a
// missing column, so the command waits once, stops at the user's Cancel with the
// message once, and changes nothing, though the lock is gone by the time it
// could go on.
TEST_F(OtherProgramLockTest, ATableThatCannotLookAtItsColumnsStopsThereAndSaysWhyOnce) {
    { TFontStylesTable made; }  // made with its styles by its own check
    g_DBConn->commit();
    QPointer<TfrmConfiguration> settings;
    QPointer<TfrmFontStyles> styles;
    const struct Case {
        const char* name;
        std::function<void()> before, run, after;
    } cases[] = {
        {"settings saved",
         [&] {
             Configuration.DefaultExpressionColWidth = 20;
             Configuration.DefaultExpressionRowHeight = 1;
             settings = CreateForm<TfrmConfiguration>(nullptr);
             settings->show();
             settings->edtDefaultGridFontSize->setText("14");
         },
         [&] {
             prompter.answer(prompts::Ok);
             QTest::mouseClick(settings->btnOk, Qt::LeftButton);
         },
         [&] {
             EXPECT_TRUE(settings->isVisible());  // still open, to be saved again
             delete settings.data();
         }},
        {"font styles window", [] {},
         [&] {
             prompter.answer(prompts::Ok);
             prompts::guard([&] { styles = CreateForm<TfrmFontStyles>(nullptr); });
         },
         [&] { EXPECT_TRUE(styles.isNull()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString schema = column0(*db.second(), "select group_concat(sql, ';') from sqlite_master").join("");
        const QString settingsStored = column0(*db.second(), "select group_concat(cConfigValue) from CONFIG").join("");
        c.before();
        g_DBConn->commit();  // no read lock of its own left
        auto lock = std::make_unique<OtherProgramLock>(db.path());
        UserWhoCancelsTheWait user;
        user.setLock(lock.get());
        prompter.clearSeen();
        c.run();
        lock.reset();
        EXPECT_EQ(user.waits, 1);
        EXPECT_EQ(prompter.messages(), QStringList({sql::databaseInUseMessage()}));
        EXPECT_TRUE(prompter.allAnswered());
        c.after();
        EXPECT_EQ(column0(*db.second(), "select group_concat(sql, ';') from sqlite_master").join(""), schema);
        EXPECT_EQ(column0(*db.second(), "select group_concat(cConfigValue) from CONFIG").join(""), settingsStored);
        EXPECT_FALSE(TLongOperation::IsBusy());
    }
}

// The keyboard is back on the control that had it once the wait window is gone, also
// when the wait began while no window of the program was active (the window manager had
// not yet made the program's window active again after a dialog).
TEST_F(OtherProgramLockTest, AfterTheWaitTheKeyboardIsBackWhereItWas) {
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "a window active" : "no window active");
        testing_support::KeyboardOwner window;
        ASSERT_TRUE(window.show(active));
        g_DBConn->commit();
        OtherProgramLock lock(db.path());
        UserWhoCancelsTheWait user;
        user.setLock(&lock);
        EXPECT_THROW(TGlosTable().SelectOneGlos(small), sql::DatabaseError);
        EXPECT_EQ(user.waits, 1);
        EXPECT_TRUE(window.keyboardBack());
        EXPECT_NE(QApplication::focusWidget(), window.first);
    }
}

// A grid drawn while another program holds the file draws at once, running no events in
// the middle of its drawing: the rows it cannot read show empty, and once the lock is gone
// the window is drawn again with them.
TEST_F(OtherProgramLockTest, AGridDrawnUnderTheLockShowsItsRowsOnceTheLockIsGone) {
    const std::unique_ptr<TfrmExpressions> w(CreateForm<TfrmExpressions>(nullptr, big));
    w->resize(900, 400);
    testing_support::showGridWindow(w.get());
    QApplication::processEvents();
    g_DBConn->commit();  // no read lock of its own left
    OtherProgramLock lock(db.path());
    UserWhoCancelsTheWait user;
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } paints;
    w->TheGrid->viewport()->installEventFilter(&paints);
    QScrollBar* bar = w->TheGrid->verticalScrollBar();
    bar->setValue(bar->maximum());  // to rows not read yet
    w->TheGrid->viewport()->repaint();
    const auto lastRow = [&] {
        QStringList texts;
        const QAbstractItemModel* m = w->TheGrid->model();
        for (int c = 0; c < m->columnCount(); ++c) texts << m->index(kBigRows - 1, c).data().toString();
        return texts.join('|');
    };
    EXPECT_EQ(user.waits, 0);
    EXPECT_FALSE(lastRow().contains("word 299"));
    lock.letGo();
    paints.count = 0;
    // Drawn again a moment later, by itself: no command, no input.
    for (int i = 0; i < 600 && paints.count == 0; ++i) QTest::qWait(100);
    ASSERT_GT(paints.count, 0);
    EXPECT_TRUE(lastRow().contains("word 299")) << lastRow().toStdString();
    EXPECT_EQ(user.waits, 0);
}

}  // namespace
