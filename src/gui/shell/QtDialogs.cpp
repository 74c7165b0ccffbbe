/*
 * QtDialogs answers the platform dialog interface with modal, parentless Qt boxes. Each out
 * parameter is written only when the user confirms, so a cancel leaves the caller's value as it
 * was. CloseModalBoxes shuts open popups and modal windows so that nested exec loops return to the
 * code that opened them. QuietWhenEnding wraps another dialog implementation and checks its ending
 * callback before every question. Once that callback returns true, it answers as if the box were
 * closed unanswered and never calls the inner implementation.
 */
#include "gui/shell/QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace kestrel::gui {

using platform::MsgButtons;
using platform::MsgKind;
using platform::MsgResult;

MsgResult QtDialogs::message(const QString &text, MsgKind kind, MsgButtons buttons)
{
    QMessageBox box;
    // An empty application name falls back to "Kestrel", so the box never has a blank title.
    box.setWindowTitle(QApplication::applicationName().isEmpty() ? QStringLiteral("Kestrel")
                                                                 : QApplication::applicationName());
    // Plain text makes any markup in the message appear literally instead of being rendered.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (kind) {
    case MsgKind::Info: box.setIcon(QMessageBox::Information); break;
    case MsgKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgKind::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    }
    // Ok, Yes and No map straight through. Anything else (the Cancel button, Escape, the window's
    // close button) counts as a refusal: No for a YesNo box, Cancel otherwise. For example,
    // closing a YesNo box from its title bar yields No.
    switch (box.exec()) {
    case QMessageBox::Ok: return MsgResult::Ok;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    default: return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Cancel;
    }
}

bool QtDialogs::inputText(const QString &title, const QString &prompt, QString *value)
{
    bool ok = false;
    // The current value is shown pre-filled; it is replaced only when the dialog ends with OK.
    const QString text = QInputDialog::getText(nullptr, title, prompt, QLineEdit::Normal, *value, &ok);
    if (ok)
        *value = text;
    return ok;
}

// Example: a folder that no longer exists falls through to the Movies location. If that is also
// unset or missing, the home folder is used. The current working directory is never the start.
QString FolderPickerStart(const QString &folder)
{
    if (!folder.isEmpty() && QDir(folder).exists())
        return folder;
    // Where videos usually are, never the program's working folder.
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    return !videos.isEmpty() && QDir(videos).exists() ? videos : QDir::homePath();
}

bool QtDialogs::chooseFolder(const QString &text, QString *folder)
{
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, text, FolderPickerStart(*folder));
    // The picker returns an empty string on cancel, which becomes false with *folder untouched.
    if (chosen.isEmpty())
        return false;
    *folder = chosen;
    return true;
}

bool QtDialogs::chooseFile(const QString &text, const QString &filter, QString *path)
{
    // *path doubles as the start location. An empty result means cancel and leaves *path
    // unchanged.
    const QString chosen = QFileDialog::getOpenFileName(nullptr, text, *path, filter);
    if (chosen.isEmpty())
        return false;
    *path = chosen;
    return true;
}

void CloseModalBoxes()
{
    // Stops when a popup refuses to close, since otherwise the same popup would come back every
    // time and the loop would never end.
    while (QWidget *popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            break;
    }
    // Works on a snapshot of the top-level list, so windows that close during the loop do not
    // disturb the iteration.
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets) {
        if (!w->isVisible() || !w->isModal())
            continue;
        // reject() makes a dialog's exec() return Rejected, which callers read as Cancel or No.
        // Other modal widgets are simply closed.
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
        else
            w->close();
    }
}

MsgResult QuietWhenEnding::message(const QString &text, MsgKind kind, MsgButtons buttons)
{
    // Refuses the same way QtDialogs::message treats a box closed unanswered.
    if (m_ending())
        return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Cancel;
    return m_inner.message(text, kind, buttons);
}

bool QuietWhenEnding::inputText(const QString &title, const QString &prompt, QString *value)
{
    // Short-circuits, so the inner dialog is never shown once ending() is true.
    return !m_ending() && m_inner.inputText(title, prompt, value);
}

bool QuietWhenEnding::chooseFolder(const QString &text, QString *folder)
{
    return !m_ending() && m_inner.chooseFolder(text, folder);
}

bool QuietWhenEnding::chooseFile(const QString &text, const QString &filter, QString *path)
{
    return !m_ending() && m_inner.chooseFile(text, filter, path);
}

} // namespace kestrel::gui
