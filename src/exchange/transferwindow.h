#pragma once
// What the two transfer windows (database upload, update check) share: the
// status and count lines at their top, and the count in kilobytes.

#include <QLabel>
#include <QVBoxLayout>

class TfrmBase;

// Lays out `Form` without tool bar (its status bar hidden until used), with a
// vertical layout on its client area that starts with the two empty labels
// lblStatus (the step under way) and lblProgress (the bytes moved). Returns the layout.
QVBoxLayout* BuildTransferWindow(TfrmBase& Form, QLabel*& lblStatus, QLabel*& lblProgress);

// `Bytes` in whole kilobytes of 1024, halves to the even neighbour.
QString KilobytesText(qint64 Bytes);
