#pragma once
// TAnimeSeasons: one card of the season browser, 192 x 405, showing what
// TSeasonCard holds. Its action box over the picture offers the additions.
// The card's texts and pictures are labels that keep their names, tooltips
// and visibility but paint nothing: the card paints them all from one
// picture, made again when its size, palette, font or style changes or a
// label is shown or hidden.
#include "seasons/SeasonCard.h"

#include <QFrame>
#include <QTimer>

class QLabel;
class QPushButton;
class QToolButton;

namespace kestrel {

class TAnimeSeasons : public QFrame {
    Q_OBJECT
public:
    TAnimeSeasons(const TSeasonCard &card, QWidget *parent = nullptr);

    int malId() const { return m_malId; }
    QString title() const { return m_title; }
    QFrame *actionBox() const { return m_box; }
    // Collapsed 56 x 32, expanded 124 x 132.
    void setExpanded(bool expanded);
    // Shows the action box as when the mouse enters the card.
    void showActions();

signals:
    void addRequested(int malId, int status, const QString &title);
    void infoRequested(int malId);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *label(const char *name, const QString &text, const QRect &geometry, int pointSize, bool bold = false);
    QPushButton *addButton(const char *name, const QString &caption, int status, bool enabled, int y);
    void tick();
    // The card as it looks without the action box.
    QPixmap picture() const;

    int m_malId = 0;
    QString m_title;
    TSeasonColours m_colours;
    QFrame *m_box = nullptr;
    QTimer m_timer;
    QPixmap m_cache; // null when it must be painted again
};

// The small picture of the "Currently Airing" mark.
QPixmap AiringPixmap();

} // namespace kestrel
