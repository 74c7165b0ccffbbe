#pragma once
// TSeasonBrowser: the season browser's state without its window. Loads the
// season index, a season file and the cards' pictures from Kestrel's web
// service without blocking, keeps the pictures in a cache folder, builds the
// cards, and adds a card's anime through the update engine. The window
// shows what it says through its signals and calls its operations.
#include "core/Endpoints.h"
#include "core/PluginEngine.h"
#include "seasons/SeasonCard.h"

#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace kestrel {

class IShell;

struct TSeasonBrowserHost {
    TEndpoints endpoints;
    IShell *shell = nullptr;
    QString cacheFolder;                  // the picture cache, e.g. the data folder + "SeasonData"
    std::function<QString()> userName;    // for the referrer, the user's list page
    std::function<QNetworkProxy()> proxy; // none: no proxy
    std::function<bool()> useTaskbar;     // Opt_System_UseW7Taskbar
    // Width of a title in the cards' small title font; none: an estimate.
    std::function<int(const QString &)> titleWidth;
    std::function<QDateTime()> now; // none: the clock
    int timeoutMs = 30000;
    qint64 maxTextBytes = 8 * 1024 * 1024;
    qint64 maxPictureBytes = 4 * 1024 * 1024;
    int maxCards = 2000;
    // How long the waiting state waits for the list to reload after an addition.
    int addWaitMs = 120000;
};

class TSeasonBrowser : public QObject, public IViewReceiver {
    Q_OBJECT
public:
    TSeasonBrowser(TPluginEngine &engine, TSeasonBrowserHost host, QObject *parent = nullptr);
    ~TSeasonBrowser() override;

    // Marks the browser active and announces it; closing does the reverse
    // and drops the cards. The destructor closes.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    void LoadSeasonIndex();
    // Loads the season; when it is done the filter is applied and the
    // waiting state left.
    void LoadSeason(const QString &season, const QString &filter = {});
    void HideOwnedItems();
    void AddSeasonAnime(int malId, int status, const QString &title);
    void ShowPleaseWait();
    void HidePleaseWait();

    const QStringList &seasons() const { return m_seasons; }
    const TSeasonCards &cards() const { return m_cards; }
    const TSeasonInfo &info() const { return m_info; }
    QString status() const { return m_status; }
    bool loading() const;
    bool waiting() const { return m_waiting; }
    bool loadEnabled() const { return m_loadEnabled; }
    QString lastSeason() const { return m_lastSeason; }
    // Pages of the web: "Submit Info" and a card's info button.
    void openSubmitInfo();
    void openAnimePage(int malId);

    // Engine events while open.
    void PluginEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                     const QString &st3) override;

signals:
    void seasonsChanged();
    void statusChanged(const QString &text);
    // value of maximum; hidden when visible is false.
    void progressChanged(int value, int maximum, bool visible);
    void cardsChanged();
    void waitingChanged(bool waiting);
    void loadEnabledChanged(bool enabled);
    // A message for the user, shown when the current step is done.
    void pictureProblems(const QStringList &titles);

private:
    enum Step { Idle, Pictures, Filling };
    QNetworkReply *get(const QUrl &url, qint64 cap, bool picture);
    void indexAnswered(QNetworkReply *reply);
    void seasonAnswered(QNetworkReply *reply);
    void nextPicture();
    void pictureAnswered(QNetworkReply *reply);
    bool storePicture(TSeasonCard &card, const QByteArray &bytes);
    void finishLoad();
    void failLoad(const QString &message, const QString &description, const char *label, const QString &trayHint,
                  const QString &status);
    void abortLoad();
    void setStatus(const QString &text);
    void setLoadEnabled(bool on);
    void reloadAfterAdd();
    QString failure(QNetworkReply *reply, bool tooLarge) const;
    QString cachePath(const SeasonAData &d) const;
    bool inList(int malId) const;
    void taskbarError();

    TPluginEngine &m_engine;
    TSeasonBrowserHost m_host;
    std::unique_ptr<QNetworkAccessManager> m_net;
    QPointer<QNetworkReply> m_reply;
    bool m_tooLarge = false;
    bool m_open = false;
    QStringList m_seasons;
    TSeasonCards m_cards;
    TSeasonInfo m_info;
    QString m_status;
    QString m_lastSeason;
    QString m_filter;
    Step m_step = Idle;
    int m_next = 0; // the card whose picture comes next
    int m_progress = 0;
    QStringList m_problems;
    bool m_waiting = false;
    bool m_loadEnabled = false;
    bool m_busy = false;
    // An addition: sent, confirmed (6026), the list parsed meanwhile (6052).
    bool m_adding = false;
    bool m_addPending = false;
    bool m_parsedWhileAdding = false;
    QTimer m_addWait;
};

} // namespace kestrel
