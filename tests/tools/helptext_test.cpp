// What the help document says about the keys.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "buildinfo.h"

namespace {

// The rows of the "Keys at a glance" table: keys, then what they do.
QMap<QString, QString> keysAtAGlance() {
    QFile file(QStringLiteral(GLOSSAVAN_SOURCE_RESOURCES) + "help/help.html");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    const qsizetype table = html.indexOf("Keys at a glance");
    EXPECT_GE(table, 0);
    QMap<QString, QString> rows;
    static const QRegularExpression row(R"(<tr><td class="key">([^<]*)</td><td>([^<]*)</td></tr>)");
    for (const QRegularExpressionMatch& m : row.globalMatch(html.mid(table))) rows[m.captured(1)] = m.captured(2);
    return rows;
}

TEST(HelpText, TheKeysAtAGlanceListEveryKeyboardWayToACommand) {
    const QMap<QString, QString> rows = keysAtAGlance();
    // Keys, and words their row must hold.
    const std::pair<const char*, const char*> expected[] = {
        {"Ctrl+PageDown / Ctrl+PageUp", "tab"},
        {"Ctrl+Tab / Ctrl+Shift+Tab", "Leave a grid or list"},
        {"Menu / Shift+F10", "header menu of the current column"},
        {"F2", "Edit the current cell"},
        {"Shift+arrows, Shift+Page Up / Page Down, Ctrl+Shift+Home / End", "copy mode"},
        // With fonts by language the keys change the size on screen and keep nothing.
        {"Alt+Up / Alt+Down", "with fonts by language on screen only"},
    };
    for (const auto& [keys, words] : expected) {
        SCOPED_TRACE(keys);
        ASSERT_TRUE(rows.contains(keys));
        EXPECT_TRUE(rows[keys].contains(QLatin1String(words)));
    }
}

}  // namespace
