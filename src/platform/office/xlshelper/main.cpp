// glossavan-xls: reads an XLS workbook through FreeXL for glossavan, which
// starts it as a child process and reads its frames (see xlsframes.h).
#include "platform/office/xlsframes.h"

int main(int argc, char** argv) {
    return office::xls::HelperMain(argc, argv);
}
