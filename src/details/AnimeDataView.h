#pragma once
// What a detail panel shows, as plain values, and the view that shows it. The
// panel keeps the record and hands it whole to its view after each change;
// the view turns clicks into calls of the panel's actions.
#include <QImage>
#include <QString>
#include <QStringList>

namespace kestrel {

struct RAnimeDataDisplay {
    QString title;
    int titleSize = 13; // points
    bool titleEnabled = false;
    // The buttons, the cover, the headings, the synopsis, the score and
    // folder links; the title is a link while they are shown.
    bool elementsShown = false;
    bool faded = true;    // the background picture
    bool loading = false; // the loading text and animation over the cover
    QImage picture;       // null: no cover
    QString airing;
    QString infoStats;
    QString myDetails;
    QString myScore;
    QString comments; // the tooltip of the "Comments" label
    bool commentsShown = false;
    QString synopsis;
    QString playNext = QStringLiteral("Play Next Ep.");
    bool scoreEnabled = false;
    bool playNextEnabled = false; // the button and its "Auto" box
    bool folderEnabled = false;
    bool ircEnabled = false;
};

class IAnimeDataView {
public:
    virtual ~IAnimeDataView() = default;
    virtual void render(const RAnimeDataDisplay &shown) = 0;
    virtual void showWindow(bool activate) = 0;
    virtual void hideWindow() = 0;
    // The score chooser opens at score, or closes when open.
    virtual void toggleScoreChooser(int score) = 0;
    virtual void closeScoreChooser() = 0;
    // The IRC menu: its fixed items, then one per channel.
    virtual void setIrcChannels(const QStringList &channels) = 0;
    virtual void popupIrcMenu() = 0;
};

} // namespace kestrel
