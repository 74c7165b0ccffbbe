#pragma once
// Answers the program's message and input boxes from a queue, and records
// every text shown.
#include "core/Shell.h"

#include <QStringList>
#include <deque>
#include <functional>

namespace kestrel::test {

class ScriptedDialogs : public IShell {
public:
    // Queued answers: a message takes the next result, an input box the next
    // text (an empty optional cancels). Without a queued answer a message
    // answers its first button and an input box cancels.
    std::deque<platform::MsgResult> results;
    std::deque<QString> inputs;
    bool cancelInput = false;
    // Called with each message text or input prompt while it is asked.
    std::function<void(const QString &text)> onAsk;

    QStringList shown;   // message texts, in order
    QStringList prompts; // input box prompts, in order
    // Folder browsers take the next queued folder; none left cancels.
    std::deque<QString> folders;
    QStringList folderTexts;
    // File dialogs likewise take the next queued file.
    std::deque<QString> files;
    QStringList fileTexts;

    // Pages and folders opened, in order; urlOpener answers them when set.
    QList<QUrl> opened;
    std::function<bool(const QUrl &)> urlOpener;
    // What the status line showed, in order.
    QStringList statusLines;
    int busyDepth = 0;

    platform::MsgResult message(const QString &text, platform::MsgKind kind, platform::MsgButtons buttons) override;
    bool inputText(const QString &title, const QString &prompt, QString *value) override;
    bool chooseFolder(const QString &text, QString *folder) override;
    bool chooseFile(const QString &text, const QString &filter, QString *path) override;
    bool openUrl(const QUrl &url) override;
    void busyOn() override { ++busyDepth; }
    void busyOff() override { --busyDepth; }
    bool busy() const override { return busyDepth > 0; }
    void statusLine(const QString &text) override { statusLines << text; }
};

} // namespace kestrel::test
