/*
 * Lays out one tool button per navigator command from a table of looks, and routes each click to
 * click(), which runs the command on the model's dataset inside prompts::guard, with beforeAction
 * first and the model's change gate ahead of any command that changes data. updateButtons works
 * out each button's enabled state from the dataset's activity, its position and changing state,
 * and changesAllowed_. setModel connects the model's move, state, reset, insert and remove signals
 * to updateButtons, so the buttons follow the dataset.
 */
#include "platform/widgets/dbnavigator.h"

#include <QHBoxLayout>

#include "platform/prompts/prompts.h"

namespace widgets {

bool deleteRecord(sql::Dataset& ds, bool confirm) {
    // An inactive or empty dataset returns false before any prompt is shown.
    if (!ds.active() || ds.recordCount() == 0) return false;
    if (confirm && prompts::MessageDlg(QStringLiteral("Delete record?"), prompts::MsgType::Confirmation,
                                       prompts::Yes | prompts::No) != prompts::Yes)
        return false;
    ds.remove();
    return true;
}

namespace {

struct ButtonLook {
    const char* name;
    const char* glyph;  // UTF-8, drawn in the common fonts
    const char* hint;
};

// Indexed by Button, so the entries must stay in the enum's order.
constexpr ButtonLook kLooks[DBNavigator::ButtonCount] = {
    {"First", "|\u25C0", "First record"}, {"Prior", "\u25C0", "Prior record"},
    {"Next", "\u25B6", "Next record"},    {"Last", "\u25B6|", "Last record"},
    {"Insert", "+", "Insert record"},     {"Delete", "\u2212", "Delete record"},
    {"Edit", "\u270E", "Edit record"},    {"Post", "\u2713", "Post edit"},
    {"Cancel", "\u2717", "Cancel edit"},  {"Refresh", "\u21BB", "Refresh data"},
};

}  // namespace

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("btn") + QLatin1String(kLooks[i].name));
        b->setText(QString::fromUtf8(kLooks[i].glyph));
        b->setToolTip(QLatin1String(kLooks[i].hint));
        // With NoFocus, clicking a button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The button's index becomes its Button value, which relies on the loop following the
        // enum's order.
        connect(b, &QToolButton::clicked, this, [this, i] { click(Button(i)); });
        layout->addWidget(b);
        buttons_[size_t(i)] = b;
    }
    updateButtons();
}

void DBNavigator::setModel(DatasetModel* model) {
    // Drops every connection from the old model to this widget, so a replaced model no longer
    // updates the buttons.
    if (model_) disconnect(model_, nullptr, this, nullptr);
    model_ = model;
    if (model_) {
        connect(model_, &DatasetModel::currentMoved, this, &DBNavigator::updateButtons);
        connect(model_, &DatasetModel::stateMoved, this, &DBNavigator::updateButtons);
        connect(model_, &DatasetModel::wasReset, this, &DBNavigator::updateButtons);
        connect(model_, &QAbstractItemModel::rowsInserted, this, &DBNavigator::updateButtons);
        connect(model_, &QAbstractItemModel::rowsRemoved, this, &DBNavigator::updateButtons);
    }
    updateButtons();
}

void DBNavigator::updateButtons() {
    sql::Dataset* ds = model_ ? model_->dataset() : nullptr;
    const bool active = ds && ds->active();
    const bool changing = active && ds->changing();
    const int rows = active ? ds->recordCount() : 0;
    const int at = active ? ds->recNo() : -1;
    const bool may = active && changesAllowed_;
    // One entry per Button in enum order. For example, with 3 rows and recNo 2, First and Prior
    // are enabled (2 > 0), while Next and Last are disabled because 2 < 2 is false.
    const bool enabled[ButtonCount] = {
        active && at > 0, active && at > 0,  active && at < rows - 1,    active && at < rows - 1,
        may,              may && rows > 0,   may && !changing && rows > 0, changing && changesAllowed_,
        changing,         active,
    };
    for (int i = 0; i < ButtonCount; ++i) buttons_[size_t(i)]->setEnabled(enabled[i]);
}

void DBNavigator::setChangesAllowed(bool allowed) {
    changesAllowed_ = allowed;
    updateButtons();
}

bool DBNavigator::click(Button b) {
    sql::Dataset* ds = model_ ? model_->dataset() : nullptr;
    if (!ds) return false;
    const bool ok = prompts::guard([&] {
        if (beforeAction) beforeAction();
        // Read once, before any command runs, so Post and Refresh decide on the state as it was at
        // the click.
        const bool changing = ds->changing();
        switch (b) {
            case nbFirst:
            case nbPrior:
            case nbNext:
            case nbLast:
                // Leaving a changed row posts it.
                if (changing && ds->modified()) model_->checkChange();
                if (b == nbFirst) ds->first();
                else if (b == nbPrior) ds->prior();
                else if (b == nbNext) ds->next();
                else ds->last();
                break;
            case nbInsert:
                model_->checkChange();
                ds->insert();
                break;
            case nbDelete:
                model_->checkChange();
                deleteRecord(*ds, ConfirmDelete);
                break;
            case nbEdit:
                model_->checkChange();
                ds->edit();
                break;
            case nbPost:
                model_->checkChange();
                // The gate is asked even when no edit is pending; only the post itself depends on
                // `changing`.
                if (changing) ds->post();
                break;
            // Cancel skips the gate: throwing away an edit is always allowed.
            case nbCancel: ds->cancel(); break;
            case nbRefresh:
                // Reads the rows again and stays on the current record (by its key).
                if (changing && ds->modified()) model_->checkChange();
                ds->refresh();
                break;
        }
    });
    // Runs whether or not the guarded command failed, so the buttons match whatever state the
    // dataset was left in.
    updateButtons();
    return ok;
}

}  // namespace widgets
