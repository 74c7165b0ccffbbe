#pragma once
// The window of an anime detail panel: title bar, cover, the service's
// information, the user's details and the action buttons. It shows the
// panel's display record; every text is shown as plain text.
#include "details/AnimeDataView.h"

#include <QWidget>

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

class TAnimeDataObject;

class TAnimeDataWindow : public QWidget, public IAnimeDataView {
    Q_OBJECT
public:
    // The now-playing window's object name.
    static constexpr const char *kNowPlayingName = "AData_NowPlay";
    // The panel's IsNowPlay: the now-playing window, which pops up without
    // taking the keyboard.
    explicit TAnimeDataWindow(TAnimeDataObject &panel, QWidget *parent = nullptr);

    void render(const RAnimeDataDisplay &shown) override;
    void showWindow(bool activate) override;
    void hideWindow() override;
    void toggleScoreChooser(int score) override;
    void closeScoreChooser() override;
    void setIrcChannels(const QStringList &channels) override;
    void popupIrcMenu() override;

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TAnimeDataObject &m_panel;
    qint64 m_pictureKey = 0;
};

} // namespace kestrel
