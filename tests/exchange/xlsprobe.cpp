// Opens the workbook named on its command line as glossavan does and prints its
// worksheets' titles, or why it cannot be read, one line each: a stand-in for
// the program that tests copy away from the helper program it reads XLS with.
#include <QCoreApplication>
#include <cstdio>

#include "platform/office/workbookreader.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    try {
        const auto book = office::OpenWorkbook(QString::fromLocal8Bit(argv[1]));
        for (int i = 0; i < book->sheetCount(); ++i) std::printf("%s\n", book->sheetTitle(i).toUtf8().constData());
        return 0;
    } catch (const office::WorkbookError& e) {
        std::printf("%s\n", e.message().toUtf8().constData());
        return 1;
    }
}
