#pragma once
// The splash picture: a borderless window that fades in and is freed by its
// own 100 ms timer once the fade is over.
#include "platform/Dialogs.h"

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QPropertyAnimation;

namespace kestrel {

class TSplash : public QWidget {
    Q_OBJECT
public:
    explicit TSplash(const QPixmap &picture, bool fade = true);
    ~TSplash() override;

    void start(); // show and begin the fade
    bool fadeRunning() const;
    // Frees the splash on the first tick of its timer at which no fade runs.
    void finishWhenFaded();

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPixmap m_picture;
    bool m_fade;
    QPropertyAnimation *m_animation = nullptr;
    QTimer m_timer;
};

// Questions asked while the splash is up: the splash steps aside for each
// one, since it stays on top and would hide it, and comes back afterwards
// unless the start is ending.
class TSplashAwareDialogs : public platform::IDialogs {
public:
    TSplashAwareDialogs(platform::IDialogs &inner, const QPointer<TSplash> &splash, std::function<bool()> startEnding);

    platform::MsgResult message(const QString &text, platform::MsgKind kind = platform::MsgKind::Info,
                                platform::MsgButtons buttons = platform::MsgButtons::Ok) override;
    bool inputText(const QString &title, const QString &prompt, QString *value) override;
    bool chooseFolder(const QString &text, QString *folder) override;
    bool chooseFile(const QString &text, const QString &filter, QString *path) override;

private:
    template <class Ask> auto aside(Ask ask);

    platform::IDialogs &m_inner;
    const QPointer<TSplash> &m_splash;
    std::function<bool()> m_startEnding;
};

} // namespace kestrel
