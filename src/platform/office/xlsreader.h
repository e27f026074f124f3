#pragma once
// Reading XLS workbooks (BIFF in a compound document) through FreeXL, which
// loads the whole workbook when it is opened; our part turns what it returns
// into titles and rows, checking every answer.

#include "platform/office/workbookreader.h"

namespace office {

class XlsReader : public WorkbookReader {
public:
    explicit XlsReader(const QString& path);
    ~XlsReader() override;
    XlsReader(const XlsReader&) = delete;
    XlsReader& operator=(const XlsReader&) = delete;

    int sheetCount() const override { return int(titles_.size()); }
    QString sheetTitle(int index) const override { return titles_.at(size_t(index)); }
    std::unique_ptr<SheetReader> openSheet(int index) override;

    // The words for a FreeXL result code.
    static QString ErrorText(int code);

private:
    const void* handle_ = nullptr;
    std::vector<QString> titles_;
};

}  // namespace office
