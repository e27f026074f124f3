/*
 * Wraps a prefs::Store so that reading and writing preferences never stops the program. The
 * constructor turns the store's load problem into a warning and notes whether the store refuses
 * writes. Flush and the destructor sync the store, and write failures and unreadable values are
 * collected as warning texts. TakeWarning hands out those texts as one message and clears them;
 * the free functions fetch it through g_MacPreferences and show it.
 */
#include "database/prefsutil.h"

#include <QtDebug>

#include "platform/prefs/filestore.h"
#include "platform/prompts/prompts.h"

// Null until start-up creates it; the free functions below treat null as having no message.
TCFPreferences* g_MacPreferences = nullptr;

namespace {

QString quoted(const QString& path) {
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

// How messages name the store: the file's path, or a plain word for a store in memory.
QString storeName(const prefs::Store& store) {
    const QString location = store.location();
    return location.isEmpty() ? QStringLiteral("the preferences") : quoted(location);
}

// For None this returns the empty text, which addWarning ignores, so a store that loaded cleanly
// adds no warning.
QString loadProblemText(const prefs::Store& store) {
    const prefs::LoadProblem problem = store.loadProblem();
    const QString file = QStringLiteral("The preference file ") + storeName(store);
    const QString leftAsItIs = QStringLiteral(
        "It is left as it is: the program starts with default preferences and changes made to them now are not "
        "kept.");
    switch (problem.kind) {
        case prefs::LoadProblem::None:
            break;
        case prefs::LoadProblem::DamagedKeptAside:
            return file + QStringLiteral(" is damaged (") + problem.reason + QStringLiteral(") and was kept as ") +
                   quoted(problem.asidePath) + QStringLiteral(".\rThe program starts with default preferences.");
        case prefs::LoadProblem::DamagedLeftInPlace:
            return file + QStringLiteral(" is damaged (") + problem.reason +
                   QStringLiteral(") and could not be moved aside.\r") + leftAsItIs;
        case prefs::LoadProblem::Unreadable:
            return file + QStringLiteral(" cannot be read (") + problem.reason + QStringLiteral(").\r") + leftAsItIs;
    }
    return {};
}

}  // namespace

TCFPreferences::TCFPreferences()
    : TCFPreferences(std::make_unique<prefs::FileStore>(prefs::FileStore::defaultPath())) {}

// Only a damaged file left in place or an unreadable one marks the store as refusing writes; a
// damaged file kept aside does not.
TCFPreferences::TCFPreferences(std::unique_ptr<prefs::Store> store) : store_(std::move(store)) {
    const prefs::LoadProblem::Kind kind = store_->loadProblem().kind;
    writesRefused_ = kind == prefs::LoadProblem::DamagedLeftInPlace || kind == prefs::LoadProblem::Unreadable;
    addWarning(loadProblemText(*store_));
}

TCFPreferences::~TCFPreferences() {
    // A failed final sync is only logged, and not at all when the store refused writes from the
    // start.
    if (!store_->sync() && !writesRefused_) qWarning("The preferences could not be written to disk");
}

bool TCFPreferences::AppHasKey(const QString& key) const {
    return store_->value(key).has_value();
}

QString TCFPreferences::GetAppString(const QString& key) const {
    return store_->value(key).value_or(QString());
}

QString TCFPreferences::GetAppStringDef(const QString& key, const QString& def) const {
    return store_->value(key).value_or(def);
}

void TCFPreferences::SetAppString(const QString& key, const QString& value) {
    store_->setValue(key, value);
}

void TCFPreferences::Flush() noexcept {
    if (store_->sync()) {
        // A success clears the note, so the next failure is reported again.
        writeFailureNoted_ = false;
        return;
    }
    // A store that refused writing from the start has said so already.
    if (writesRefused_ || writeFailureNoted_) return;
    writeFailureNoted_ = true;
    try {
        addWarning(QStringLiteral("The preferences could not be written to ") + storeName(*store_) +
                   QStringLiteral(".\rChanges made to them may be lost when the program ends."));
    } catch (...) {
        // Out of memory: the message is lost, nothing else.
    }
}

void TCFPreferences::NoteUnreadableValue(const QString& key, const QString& problem, const QString& def) noexcept {
    try {
        // Remembers the key before warning, so each key is reported at most once per object.
        if (notedKeys_.contains(key)) return;
        notedKeys_.insert(key);
        addWarning(QStringLiteral("The preference \"") + key + QStringLiteral("\" in ") + storeName(*store_) +
                   QStringLiteral(" cannot be read: ") + problem + QStringLiteral(".\rIts default (") + def +
                   QStringLiteral(") is used."));
    } catch (...) {
        // Out of memory: the message is lost, nothing else.
    }
}

void TCFPreferences::addWarning(const QString& text) noexcept {
    if (text.isEmpty()) return;
    try {
        // The log gets a single line, with "\r" turned into spaces on a copy, while the stored
        // warning keeps its line breaks.
        qWarning("%s", qPrintable(QString(text).replace(QLatin1Char('\r'), QLatin1Char(' '))));
        warnings_.append(text);
    } catch (...) {
        // Out of memory: the message is lost, nothing else.
    }
}

QString TCFPreferences::TakeWarning() {
    // "\r\r" leaves a blank line between separate warnings.
    const QString text = warnings_.join(QStringLiteral("\r\r"));
    warnings_.clear();
    return text;
}

QString TakePreferenceStoreWarning() {
    // With no preferences object there is no message.
    return g_MacPreferences ? g_MacPreferences->TakeWarning() : QString();
}

void ShowPreferenceStoreWarning() {
    const QString text = TakePreferenceStoreWarning();
    if (!text.isEmpty()) prompts::MessageDlg(text, prompts::MsgType::Warning, prompts::Ok, prompts::Ok);
}
