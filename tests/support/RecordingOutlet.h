#pragma once
// An IRC outlet that keeps every line sent, as the user "Me" on #anime.
#include "chat/IrcOutlet.h"

#include <QStringList>

namespace kestrel {

struct RecordingOutlet : IIrcOutlet {
    QStringList *lines;
    explicit RecordingOutlet(QStringList *l) : lines(l) {}
    bool command(const QString &line) override
    {
        *lines << line;
        return true;
    }
    QString nickname() override { return QStringLiteral("Me"); }
    QStringList channels() override { return {QStringLiteral("#anime")}; }
};

} // namespace kestrel
