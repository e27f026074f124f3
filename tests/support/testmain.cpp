// Entry point of every test program: a home and a temporary folder of its own,
// Qt on its offscreen platform, a private folder for preferences, then
// GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>

namespace {

// The program's home (with the XDG folders in it, and the Documents folder the
// program makes there), its temporary folder and Qt's runtime folder, all in
// one folder that goes when the program ends: a run of the tests leaves the
// user's home and temporary folder as it found them, and no test sees what
// another one left. A test program that a test starts as its child works in
// the folders of that test, with the temporary folder the test gave it.
class OwnFolders {
public:
    OwnFolders() {
        if (qEnvironmentVariableIsSet(kMarker)) return;
        root_.emplace(QDir::tempPath() + QStringLiteral("/glossavan-tests-XXXXXX"));
        if (!root_->isValid()) qFatal("The tests' own folder could not be made: %s", qPrintable(root_->errorString()));
        qputenv(kMarker, QFile::encodeName(root_->path()));
        const std::pair<const char*, const char*> folders[] = {
            {"HOME", "home"},
            {"XDG_CONFIG_HOME", "home/.config"},
            {"XDG_DATA_HOME", "home/.local/share"},
            {"XDG_STATE_HOME", "home/.local/state"},
            {"XDG_CACHE_HOME", "home/.cache"},
            {"TMPDIR", "tmp"},
            {"XDG_RUNTIME_DIR", "runtime"},
        };
        for (const auto& [variable, folder] : folders) {
            const QString path = root_->filePath(QString::fromLatin1(folder));
            if (!QDir().mkpath(path)) qFatal("%s could not be made", qPrintable(path));
            qputenv(variable, QFile::encodeName(path));
        }
        // Qt takes a runtime folder only when it is its user's alone.
        QFile::setPermissions(root_->filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

private:
    static constexpr const char* kMarker = "GLOSSAVAN_TESTS_OWN_FOLDER";
    std::optional<QTemporaryDir> root_;
};

}  // namespace

int main(int argc, char** argv) {
    const OwnFolders own;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir configDir;
    if (qEnvironmentVariableIsEmpty("GLOSSAVAN_CONFIG_DIR")) qputenv("GLOSSAVAN_CONFIG_DIR", configDir.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
