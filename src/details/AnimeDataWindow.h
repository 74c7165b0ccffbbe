#pragma once
// The window of an anime detail panel: title bar, cover, the service's
// information, the user's details and the action buttons. Every text is
// shown as plain text.
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace kestrel {

class TAnimeDataWindow : public QWidget {
    Q_OBJECT
public:
    // nowPlaying: the now-playing window, a top-level window of its own.
    TAnimeDataWindow(int animeId, bool nowPlaying, QWidget *parent = nullptr);

    int AnID = 0;
    bool IsNPL = false;

    QLabel *NPElements_Background = nullptr;
    QLabel *NPElements_Image = nullptr;
    QProgressBar *NPElements_Ajax = nullptr;
    QFrame *NPElements_AnimeNameGradient = nullptr;
    QLabel *NPElements_AnimeName = nullptr;
    QPlainTextEdit *NPElements_Synopsis = nullptr;
    QLabel *NPElements_AiringStatus = nullptr;
    QFrame *NPElements_InfoStatsGradient = nullptr;
    QLabel *NPElements_InfoStatsStatic = nullptr;
    QLabel *NPElements_InfoStats = nullptr;
    QFrame *NPElements_YourDetailsGradient = nullptr;
    QLabel *NPElements_YourDetailsStatic = nullptr;
    QLabel *NPElements_YourDetailsMisc = nullptr;
    QLabel *NPElements_YourDetailsScore = nullptr;
    QLabel *NPElements_YourDetailsComments = nullptr;
    QComboBox *NPElements_ScoreBox = nullptr;
    QPushButton *NPElements_ScoreButton = nullptr;
    QLabel *NPElements_OpenFolder = nullptr;
    QLabel *NPElements_LoadingLabel = nullptr;
    QPushButton *NPElements_PlayNextButton = nullptr;
    QCheckBox *NPElements_AutoPlayNext = nullptr;
    QPushButton *NPElements_AnimeInfoButton = nullptr;
    QPushButton *NPElements_SearchTorrentsButton = nullptr;
    QPushButton *NPElements_SendIRCButton = nullptr;
    QMenu *NPElements_IRCMenu = nullptr;
    QPushButton *NPElements_AddBookmarkButton = nullptr;
    QToolButton *CloseButton = nullptr;

    // Clicks on the labels that act like links.
    std::function<void()> onTitleClick;
    std::function<void()> onScoreClick;
    std::function<void()> onFolderClick;
    std::function<void(bool previous)> onPlayNext;
    std::function<void()> onClose; // the close box or Escape

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

} // namespace kestrel
