#pragma once
// Reading XLS workbooks (BIFF in a compound document) through FreeXL, in a
// child process of our own (glossavan-xls, see xlsframes.h): FreeXL loads and
// parses the whole file there, and a crash or a hang of the library on a
// hostile file ends only the child, reported as a workbook that cannot be read.
// The worksheets' titles and first cells are listed once, on opening (the
// caller's `waiting` is called meanwhile); each sheet's rows come from a child
// of their own, in batches, and stop() ends the wait for them.

#include <string>
#include <vector>

#include "platform/office/workbookreader.h"

namespace office {

class XlsReader : public WorkbookReader {
public:
    explicit XlsReader(const QString& path, const Waiting& waiting = {});

    int sheetCount() const override { return int(titles_.size()); }
    QString sheetTitle(int index) const override { return titles_.at(size_t(index)); }
    std::string firstCell(int index) override { return firstCells_.at(size_t(index)); }
    std::unique_ptr<SheetReader> openSheet(int index) override;

    // The helper program that reads the workbook, and how long it may give no
    // answer before it is ended (0: the default for the file's size).
    struct Helper {
        QString program;
        int silenceMs = 0;
    };
    // Installs `helper` (an empty program restores the one beside the program)
    // and returns the one it replaces. Tests, whose programs are not beside the
    // helper, name it here.
    static Helper UseHelper(Helper helper);

private:
    QString path_;
    std::vector<QString> titles_;
    std::vector<std::string> firstCells_;
};

}  // namespace office
