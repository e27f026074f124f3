/*
 * The preferences dialog: three tabbed pages of settings laid out by a small grid helper, filled
 * from the global Configuration record when the form is created and read back into a copy of it on
 * Ok. On Ok, CheckInputs runs first, then ControlsToRecord builds the new record, which goes to
 * TConfigTable when a database is open, or otherwise to SaveUserConfigRecord and into
 * Configuration. The database page is disabled when there is no connection, and its values are
 * then neither checked nor copied. Escape and Return reach the same click handlers as the two
 * buttons.
 */
#include "workspace/formsettings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <optional>

#include "database/global.h"
#include "database/tconfigtable.h"
#include "platform/prompts/prompts.h"
#include "workspace/modalform.h"

namespace {

// The window keeps this fixed size through SetSingleBorder; notes get a fixed width so that their
// word wrap breaks at the same place on every page.
constexpr int kWindowWidth = 609;
constexpr int kWindowHeight = 408;
constexpr int kNoteWidth = 530;

// The order matters: SelectYesNo and ChosenYes take index 0 as No and index 1 as Yes.
const QStringList kNoYes = {QStringLiteral("No"), QStringLiteral("Yes")};

// A page whose settings stand one under the other: the control, its label at its right, a note below.
class TSettingsPage {
public:
    // Only column 1, the labels, stretches, so the controls in column 0 keep their fixed widths at
    // the left.
    explicit TSettingsPage(QWidget* page) : grid_(new QGridLayout(page)) {
        grid_->setColumnStretch(1, 1);
        grid_->setHorizontalSpacing(10);
    }
    // Puts the control in column 0 and its label in column 1 of the same row, then moves to the
    // next row; the control is returned so that the caller can keep it in a member.
    template <class W>
    W* add(W* control, const QString& name, const QString& label) {
        control->setObjectName(name);
        grid_->addWidget(control, row_, 0);
        grid_->addWidget(new QLabel(label), row_++, 1);
        return control;
    }
    // A setting whose control stands below its label.
    template <class W>
    W* addBelow(W* control, const QString& name, const QString& label) {
        // Uses two rows: the label spans both columns on the first, and the control, left-aligned,
        // spans them on the second.
        grid_->addWidget(new QLabel(label), row_++, 0, 1, 2);
        control->setObjectName(name);
        grid_->addWidget(control, row_++, 0, 1, 2, Qt::AlignLeft);
        return control;
    }
    // The note spans both columns on a row of its own; a height of 0 leaves the height to the
    // wrapped text, while a positive one fixes it.
    QLabel* note(const QString& text, int height = 0) {
        auto* label = new QLabel(text);
        label->setWordWrap(true);
        label->setFixedWidth(kNoteWidth);
        if (height > 0) label->setFixedHeight(height);
        grid_->addWidget(label, row_++, 0, 1, 2);
        return label;
    }
    // Stretches the row after the last one used, which pushes every setting to the top of the
    // page; call it once, after the last add.
    void end() { grid_->setRowStretch(row_, 1); }

private:
    QGridLayout* grid_;
    int row_ = 0;
};

// Width defaults to 70 pixels.
QComboBox* ChoiceList(const QStringList& entries, int width = 70) {
    auto* list = new QComboBox;
    list->addItems(entries);
    list->setFixedWidth(width);
    return list;
}

// The numbers within bounds, in order, as the entries of a list.
QStringList NumbersWithin(const TConfigBounds& bounds) {
    // Both ends are included, so Low 18 and High 22 give "18" to "22"; when Low is above High the
    // list is empty.
    QStringList entries;
    for (qint32 n = bounds.Low; n <= bounds.High; ++n) entries << QString::number(n);
    return entries;
}

QLineEdit* NumberEdit() {
    auto* edit = new QLineEdit;
    edit->setFixedWidth(50);
    return edit;
}

// The first entry whose text is the number, else the first entry.
void SelectNumber(QComboBox* list, int value) {
    // findText returns -1 for a missing number and max turns that into 0; for example, 45 among
    // "0", "30", "60" selects "0".
    list->setCurrentIndex(std::max(0, list->findText(QString::number(value), Qt::MatchExactly)));
}

int ChosenNumber(const QComboBox* list) {
    // The entries here are all numbers; text that is not one would give 0.
    return list->currentText().toInt();
}

void SelectYesNo(QComboBox* list, bool value) {
    list->setCurrentIndex(value ? 1 : 0);
}

bool ChosenYes(const QComboBox* list) {
    // Index 1 is "Yes" in kNoYes.
    return list->currentIndex() == 1;
}

// The whole number an edit holds, or nothing when it holds none.
std::optional<int> WholeNumber(const QLineEdit* edit) {
    bool ok = false;
    // Spaces around the number are allowed, so " 12 " gives 12; an empty edit, "12a", or a value
    // beyond the int range fails and gives nothing.
    const int n = edit->text().trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(n) : std::nullopt;
}

}  // namespace

TfrmConfiguration::TfrmConfiguration(QWidget* parent)
    : TfrmBase(parent, QStringLiteral("frmConfiguration"), TPosition::poScreenCenter) {
    // The window system gives every title-bar button to a frame asked for none:
    // Close stays, and closes as Cancel does.
    SetSingleBorder(kWindowWidth, kWindowHeight);

    // The tab widget takes all spare height, and the row of buttons is added below it at the end.
    auto* layout = new QVBoxLayout(ClientArea);
    PageControl1 = new QTabWidget(ClientArea);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);
    tabDatabaseConfigs = new QWidget;
    tabDatabaseConfigs->setObjectName(QStringLiteral("tabDatabaseConfigs"));
    tabUserConfigs1 = new QWidget;
    tabUserConfigs1->setObjectName(QStringLiteral("tabUserConfigs1"));
    tabUserConfigs2 = new QWidget;
    tabUserConfigs2->setObjectName(QStringLiteral("tabUserConfigs2"));
    // The tab titles stay empty until FormCreate sets them.
    PageControl1->addTab(tabDatabaseConfigs, QString());
    PageControl1->addTab(tabUserConfigs1, QString());
    PageControl1->addTab(tabUserConfigs2, QString());

    TSettingsPage db(tabDatabaseConfigs);
    edtDefaultGridFontSize =
        db.add(NumberEdit(), QStringLiteral("edtDefaultGridFontSize"), QStringLiteral("Default Grid Font Size"));
    edtDefaultExpressionColWidth = db.add(NumberEdit(), QStringLiteral("edtDefaultExpressionColWidth"),
                                          QStringLiteral("Default Expression Column Width"));
    cmbDefaultExpressionRowHeight =
        db.add(ChoiceList(NumbersWithin(kExpressionRowHeightBounds)), QStringLiteral("cmbDefaultExpressionRowHeight"),
               QStringLiteral("Default Expression Row Height"));
    cmbCheckForDuplicateExpressions = db.add(ChoiceList(kNoYes), QStringLiteral("cmbCheckForDuplicateExpressions"),
                                             QStringLiteral("Check For Duplicate Expressions When Saving?"));
    db.note(QStringLiteral("NOTE: If Yes, then duplicate records will not be saved if already existing.  Setting this "
                           "to Yes will cause glossavan to slow when saving.  This slow down will only be noticed "
                           "when importing."),
            48);
    cmbChooseFontStylesByLanguage = db.add(ChoiceList(kNoYes), QStringLiteral("cmbChooseFontStylesByLanguage"),
                                           QStringLiteral("Choose Font Styles By Language?"));
    db.end();

    TSettingsPage user1(tabUserConfigs1);
    cmbLegacyFind = user1.add(ChoiceList(kNoYes), QStringLiteral("cmbLegacyFind"),
                              QStringLiteral("Use Legacy Find Method In Glossary Index And Expressions?"));
    // The note is kept in a member because FormCreate rewrites its text.
    lblLegacyFind2 = user1.note(
        QStringLiteral("NOTE: If Yes, then the Ctrl+F Find in Glossary Index and Expressions will be the same as in "
                       "the previous version of glossavan.  It will find the closest match on the Glossary Name in "
                       "the Glossary Index.  It will find the closest match on the sorted lanuage in Expressions.  If "
                       "No, then the Ctrl+F Find will search through the whole grid for an exact match.  You will "
                       "also have the option to F3 Find Again to find the next match."),
        96);
    lblLegacyFind2->setObjectName(QStringLiteral("lblLegacyFind2"));
    // These are the only choices; a stored value outside them is shown as "0", as SelectNumber
    // falls back to the first entry.
    cmbCheckForUpdatesFrequency =
        user1.add(ChoiceList({"0", "30", "60", "90", "180", "360"}), QStringLiteral("cmbCheckForUpdatesFrequency"),
                  QStringLiteral("Check For Updates Frequency (in days)"));
    user1.note(QStringLiteral("NOTE:  0 means do not check - not recommended."));
    edtNumDbBackupsToKeep =
        user1.add(NumberEdit(), QStringLiteral("edtNumDbBackupsToKeep"),
                  QStringLiteral("Number Of Database Backups To Keep (backups occur upon program exit)"));
    user1.note(QStringLiteral("NOTE:  0 means do not backup - not recommended."));
    user1.end();

    TSettingsPage user2(tabUserConfigs2);
    // Index 0 is the grid and index 1 is the search text field; that index is what
    // ControlsToRecord stores.
    cmbHasCursorOnExpressionsOpen = user2.addBelow(
        ChoiceList({QStringLiteral("The Expressions Grid"), QStringLiteral("The Search Text Field")}, 176),
        QStringLiteral("cmbHasCursorOnExpressionsOpen"),
        QStringLiteral("When Opening Expressions, Which Should Have The Cursor Initially?"));
    cmbCheckForNewsFrequency =
        user2.add(ChoiceList({"0", "7", "14", "21", "28"}), QStringLiteral("cmbCheckForNewsFrequency"),
                  QStringLiteral("Check For News Frequency (in days)"));
    user2.note(QStringLiteral("NOTE:  0 means do not check - not recommended."));
    cmbDoExpCountInGlosIndex = user2.add(ChoiceList(kNoYes), QStringLiteral("cmbDoExpCountInGlosIndex"),
                                         QStringLiteral("Do Expression Count In Glossary Index?"));
    cmbEditExpInSeparateWindow = user2.add(ChoiceList(kNoYes), QStringLiteral("cmbEditExpInSeparateWindow"),
                                           QStringLiteral("Edit Expressions In A Separate Window?"));
    cmbEnableQuickEditInGrids = user2.add(ChoiceList(kNoYes), QStringLiteral("cmbEnableQuickEditInGrids"),
                                          QStringLiteral("Enable Quick Edit In Grids?"));
    cmbSearchAsYouTypeInExp = user2.add(ChoiceList(kNoYes), QStringLiteral("cmbSearchAsYouTypeInExp"),
                                        QStringLiteral("Search As You Type In Expressions?"));
    user2.end();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("&Ok"), ClientArea);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), ClientArea);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // Only Ok's handler runs inside prompts::guard, since it is the one that checks input and
    // saves.
    connect(btnOk, &QPushButton::clicked, this, [this] { prompts::guard([this] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    SetKeyPreview(true);
}

void TfrmConfiguration::FormCreate() {
    TfrmBase::FormCreate();
    setWindowTitle(QStringLiteral("Preferences"));
    PageControl1->setTabText(0, QStringLiteral("Database Preferences"));
    PageControl1->setTabText(1, QStringLiteral("User Preferences 1"));
    PageControl1->setTabText(2, QStringLiteral("User Preferences 2"));
    // The keys of the find commands here: Find Again is Ctrl+G.
    lblLegacyFind2->setText(lblLegacyFind2->text().replace(QStringLiteral("F3"), QStringLiteral("Ctrl+G")));
    // The database's half is that of the open database; without one there is nothing to edit.
    tabDatabaseConfigs->setEnabled(DatabasePageEnabled());
    // Fills every control, including those on a disabled database page, so that they still show
    // the current values.
    RecordToControls(Configuration);
    PageControl1->setCurrentIndex(0);
}

bool TfrmConfiguration::DatabasePageEnabled() const {
    // The database page depends only on whether a connection is open.
    return g_DBConn != nullptr;
}

void TfrmConfiguration::RecordToControls(const TConfigRec& c) {
    edtDefaultGridFontSize->setText(QString::number(c.DefaultGridFontSize));
    edtDefaultExpressionColWidth->setText(QString::number(c.DefaultExpressionColWidth));
    SelectNumber(cmbDefaultExpressionRowHeight, c.DefaultExpressionRowHeight);
    SelectYesNo(cmbCheckForDuplicateExpressions, c.CheckForDuplicateExpressions);
    SelectYesNo(cmbChooseFontStylesByLanguage, c.ChooseFontStylesByLanguage);
    SelectYesNo(cmbLegacyFind, c.UseLegacyFind);
    SelectNumber(cmbCheckForUpdatesFrequency, c.CheckForUpdatesFrequency);
    edtNumDbBackupsToKeep->setText(QString::number(c.DatabaseBackupsToKeep));
    // As the expressions window reads it: anything but 0 gives the search text the cursor.
    cmbHasCursorOnExpressionsOpen->setCurrentIndex(c.HasCursorOnExpressionsOpen != 0 ? 1 : 0);
    SelectNumber(cmbCheckForNewsFrequency, c.CheckForNewsFrequency);
    SelectYesNo(cmbDoExpCountInGlosIndex, c.DoExpCountInGlosIndex);
    SelectYesNo(cmbEnableQuickEditInGrids, c.GridQuickEditing);
    SelectYesNo(cmbEditExpInSeparateWindow, c.EditExpressionsInSeparateWindow);
    SelectYesNo(cmbSearchAsYouTypeInExp, c.SearchAsYouTypeInExp);
}

TConfigRec TfrmConfiguration::ControlsToRecord() const {
    // Starting from a copy means that any field not read here keeps its current value; with no
    // database, the five database fields stay as they are in Configuration.
    TConfigRec c = Configuration;
    if (DatabasePageEnabled()) {
        // An edit that holds no whole number leaves the old value in place instead of writing 0.
        c.DefaultGridFontSize = WholeNumber(edtDefaultGridFontSize).value_or(c.DefaultGridFontSize);
        c.DefaultExpressionColWidth = WholeNumber(edtDefaultExpressionColWidth).value_or(c.DefaultExpressionColWidth);
        c.DefaultExpressionRowHeight = ChosenNumber(cmbDefaultExpressionRowHeight);
        c.CheckForDuplicateExpressions = ChosenYes(cmbCheckForDuplicateExpressions);
        c.ChooseFontStylesByLanguage = ChosenYes(cmbChooseFontStylesByLanguage);
    }
    c.UseLegacyFind = ChosenYes(cmbLegacyFind);
    c.CheckForUpdatesFrequency = ChosenNumber(cmbCheckForUpdatesFrequency);
    c.DatabaseBackupsToKeep = WholeNumber(edtNumDbBackupsToKeep).value_or(c.DatabaseBackupsToKeep);
    // The combo's index is stored directly: 0 for the grid, 1 for the search text.
    c.HasCursorOnExpressionsOpen = cmbHasCursorOnExpressionsOpen->currentIndex();
    c.CheckForNewsFrequency = ChosenNumber(cmbCheckForNewsFrequency);
    c.DoExpCountInGlosIndex = ChosenYes(cmbDoExpCountInGlosIndex);
    c.GridQuickEditing = ChosenYes(cmbEnableQuickEditInGrids);
    c.EditExpressionsInSeparateWindow = ChosenYes(cmbEditExpInSeparateWindow);
    c.SearchAsYouTypeInExp = ChosenYes(cmbSearchAsYouTypeInExp);
    return c;
}

void TfrmConfiguration::CheckInputs() {
    // Bounds keeps a reference to each bound; this is valid because the array lives only for this
    // call.
    struct Bounds {
        QLineEdit* edit;
        QWidget* page;
        const TConfigBounds& bounds;
        const char* name;
    };
    // These are the three typed entries, checked in the order they appear on the pages; the combo
    // boxes can only hold listed values, so they need no check.
    const Bounds checks[] = {
        {edtDefaultGridFontSize, tabDatabaseConfigs, kGridFontSizeBounds, "Default Grid Font Size"},
        {edtDefaultExpressionColWidth, tabDatabaseConfigs, kExpressionColWidthBounds,
         "Default Expression Column Width"},
        {edtNumDbBackupsToKeep, tabUserConfigs1, kDatabaseBackupsBounds, "Number Of Database Backups To Keep"},
    };
    for (const Bounds& b : checks) {
        // A disabled page is not saved, so it is not checked either.
        if (!b.page->isEnabled()) continue;
        const std::optional<int> n = WholeNumber(b.edit);
        // An entry passes only when it is a whole number and the bounds hold it; "abc" or an empty
        // backups edit fails.
        if (n && b.bounds.Holds(*n)) continue;
        // Brings the page with the bad entry to the front, then focuses and selects the entry
        // before the message is shown.
        PageControl1->setCurrentWidget(b.page);
        b.edit->setFocus();
        b.edit->selectAll();
        prompts::Refuse(QStringLiteral("%1 Must Be A Whole Number Between %2 and %3.")
                            .arg(QString::fromLatin1(b.name))
                            .arg(b.bounds.Low)
                            .arg(b.bounds.High));
    }
}

void TfrmConfiguration::btnOkClick() {
    CheckInputs();
    const TConfigRec next = ControlsToRecord();
    // With a database, the record is handed to TConfigTable and Configuration is not assigned
    // here; without one, the user record is saved and Configuration is replaced.
    if (DatabasePageEnabled()) {
        TConfigTable table;
        table.SaveConfigRecord(next);
    } else {
        SaveUserConfigRecord(next);
        Configuration = next;
    }
    // Closes the dialog with the Ok result, after saving.
    SetModalResult(mrOk);
}

void TfrmConfiguration::btnCancelClick() {
    SetModalResult(mrCancel);
}

bool TfrmConfiguration::FormKeyDown(QKeyEvent* event) {
    // Both keys go through the buttons' click, so they take the same path as a mouse click,
    // including Ok's guard; returning true marks the key as handled.
    if (event->key() == Qt::Key_Escape) {
        btnCancel->click();
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        btnOk->click();
        return true;
    }
    return false;
}

void ShowConfiguration(QWidget* owner) {
    // The dialog is shown modally over the given owner.
    ShowModalForm<TfrmConfiguration>(owner);
}
