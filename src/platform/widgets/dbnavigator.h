#pragma once
// The record navigator beside a grid: first, prior, next, last, insert, delete,
// edit, post, cancel and refresh on the grid's dataset, each button enabled
// when its command applies.

#include <QToolButton>
#include <QWidget>
#include <array>
#include <functional>

#include "platform/widgets/dbgrid.h"

namespace widgets {

// Deletes the current row; with `confirm` only after Yes to "Delete record?". True when it was deleted.
bool deleteRecord(sql::Dataset& ds, bool confirm);

class DBNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    static constexpr int ButtonCount = nbRefresh + 1;

    explicit DBNavigator(QWidget* parent = nullptr);

    // Follows the model's dataset; its change gate refuses changes as the grid's does.
    void setModel(DatasetModel* model);
    // Asks "Delete record?" before deleting.
    bool ConfirmDelete = true;
    // Runs before every command (the grid's open editor is committed there).
    std::function<void()> beforeAction;

    // Carries out a button's command inside the guard; false when it failed.
    bool click(Button b);
    QToolButton* button(Button b) const { return buttons_[size_t(b)]; }
    void updateButtons();
    // While changes are not allowed (the program is busy), insert, delete, edit and post are disabled.
    void setChangesAllowed(bool allowed);

private:
    bool changesAllowed_ = true;
    std::array<QToolButton*, ButtonCount> buttons_{};
    QPointer<DatasetModel> model_;
};

}  // namespace widgets
