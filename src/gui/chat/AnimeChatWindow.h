#pragma once
// The anime chat window: the room's lines, the nicks in it, the input line
// and the spoiler filter. What it shows comes from TAnimeChat.
#include "chat/AnimeChat.h"

#include <QWidget>
#include <memory>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QCheckBox;

namespace kestrel {

class TAnimeChatWindow : public QWidget {
    Q_OBJECT
public:
    // Takes the room; connects once shown with start().
    TAnimeChatWindow(std::unique_ptr<TAnimeChat> chat, QWidget *parent = nullptr);
    ~TAnimeChatWindow() override;

    void start();
    TAnimeChat &chat() { return *m_chat; }
    QPlainTextEdit *messages() const { return m_messages; }
    QListWidget *nickList() const { return m_nicks; }
    QLineEdit *input() const { return m_input; }

    // The wait between leaving the room and freeing the window.
    static constexpr int kCloseDelayMs = 250;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void addLine(const QString &text, bool own);
    void applyFilter();

    std::unique_ptr<TAnimeChat> m_chat;
    QPlainTextEdit *m_messages;
    QListWidget *m_nicks;
    QLineEdit *m_input;
    QRadioButton *m_everyone;
    QRadioButton *m_yourEpisode;
    QRadioButton *m_hideHigher;
    QCheckBox *m_nonKestrel;
    bool m_closing = false;
};

} // namespace kestrel
