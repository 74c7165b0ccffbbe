// The anime panels' detail panel: the selected anime's caption, cover,
// score and status boxes, episode bar and buttons, and their requests.
#include "gui/panels/AnimePanels.h"
#include "platform/Guard.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "gui/panels/DetailWidgets.h"
#include "lists/PlgAnimeList.h"
#include "service/Pictures.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrel {

QWidget *TAnimePanels::buildDetail()
{
    m_detail = new QFrame;
    m_detail->setObjectName(QStringLiteral("APanelContainer"));
    m_detail->setFrameShape(QFrame::StyledPanel);
    m_detail->setAutoFillBackground(true);
    m_detail->setMinimumWidth(250);
    m_detail->setMaximumWidth(320);
    auto *layout = new QVBoxLayout(m_detail);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(5);

    auto *caption = new TClickLabel(m_detail);
    caption->setObjectName(QStringLiteral("APanelAnimeCaption"));
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(true);
    caption->setCursor(Qt::PointingHandCursor);
    caption->setToolTip(QStringLiteral("Left click: the anime's page. Right click: its forum."));
    QFont bold = caption->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    caption->setFont(bold);
    caption->onClick = [this](Qt::MouseButton b) {
        if (m_detailId <= 0)
            return;
        if (b == Qt::LeftButton)
            openPage(ServiceAnimePage(m_host.serviceUrl, m_detailId));
        else if (b == Qt::RightButton)
            openPage(ServiceForumPage(m_host.serviceUrl, m_detailId));
    };
    m_caption = caption;
    layout->addWidget(m_caption);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *imageBox = new QWidget(m_detail);
    imageBox->setFixedSize(TPictureDownloader::SmallWidth, TPictureDownloader::SmallHeight);
    auto *imageLayout = new QVBoxLayout(imageBox);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    m_image = new QLabel(imageBox);
    m_image->setObjectName(QStringLiteral("APanelImage"));
    m_image->setFixedSize(TPictureDownloader::SmallWidth, TPictureDownloader::SmallHeight);
    m_image->setAlignment(Qt::AlignCenter);
    imageLayout->addWidget(m_image);
    m_imageGif = new QLabel(QStringLiteral("Loading..."), m_detail);
    m_imageGif->setObjectName(QStringLiteral("APanelImageGif"));
    m_imageGif->setAlignment(Qt::AlignCenter);
    m_imageGif->hide();
    imageLayout->addWidget(m_imageGif);
    top->addWidget(imageBox, 0, Qt::AlignTop);

    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    m_status = new QComboBox(m_detail);
    m_status->setObjectName(QStringLiteral("APanelStatus"));
    for (const StatusChoice &c : kStatusChoices)
        m_status->addItem(QString::fromLatin1(c.caption));
    auto *score = new TPopupCombo(m_detail);
    score->onPopup = [this](bool open) {
        if (m_host.scoreBoxOpen)
            m_host.scoreBoxOpen(open);
    };
    m_score = score;
    m_score->setObjectName(QStringLiteral("APanelScore"));
    for (const char *s : kScoreCaptions)
        m_score->addItem(QString::fromLatin1(s));
    right->addWidget(m_status);
    right->addWidget(m_score);
    auto *buttons = new QGridLayout;
    buttons->setSpacing(3);
    auto button = [this](const char *name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, m_detail);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        return b;
    };
    m_play = button("APanelPlayButton", QStringLiteral("Play"), QStringLiteral("Play the episode in the box"));
    m_playNext = button("APanelButtonPlayNext", QStringLiteral("Play Next"), QStringLiteral("Play the next episode"));
    m_openFolder = button("APanelButtonOpenFolder", QStringLiteral("Folder"), QString());
    m_tt = button("APanelButtonTT", QStringLiteral("Torrents"), QStringLiteral("Search in TokyoTosho"));
    m_details = button("APanelButtonAnimeInfoWindow", QStringLiteral("Details"), QStringLiteral("Anime details"));
    m_menuButton = button("APanelMenuButton", QStringLiteral("Menu"), QStringLiteral("More actions"));
    buttons->addWidget(m_play, 0, 0);
    buttons->addWidget(m_playNext, 0, 1);
    buttons->addWidget(m_openFolder, 1, 0);
    buttons->addWidget(m_tt, 1, 1);
    buttons->addWidget(m_details, 2, 0);
    buttons->addWidget(m_menuButton, 2, 1);
    right->addLayout(buttons);
    right->addStretch(1);
    top->addLayout(right, 1);
    layout->addLayout(top);

    m_epBar = new TEpisodeBar(m_detail);
    layout->addWidget(m_epBar);
    auto *eps = new QHBoxLayout;
    eps->setSpacing(3);
    auto *epLabel = new QLabel(QStringLiteral("Episode:"), m_detail);
    m_epBack = button("APanelEpBack", QStringLiteral("-"), QStringLiteral("One episode back"));
    m_ep = new QLineEdit(m_detail);
    m_ep->setObjectName(QStringLiteral("APanelEp"));
    m_ep->setMaxLength(6);
    m_ep->setMaximumWidth(52);
    m_ep->setAlignment(Qt::AlignRight);
    m_epLast = new QLabel(m_detail);
    m_epLast->setObjectName(QStringLiteral("APanelEpLast"));
    m_epLast->setTextFormat(Qt::PlainText);
    m_epPlus = button("APanelEpPlus", QStringLiteral("+"), QStringLiteral("One more episode"));
    for (QPushButton *b : {m_epBack, m_epPlus})
        b->setFixedWidth(26);
    m_updateEp = button("APanelUpdateEpButton", QStringLiteral("Update"), QStringLiteral("Send the episode"));
    eps->addWidget(epLabel);
    eps->addWidget(m_epBack);
    eps->addWidget(m_ep);
    eps->addWidget(m_epLast);
    eps->addWidget(m_epPlus);
    eps->addStretch(1);
    eps->addWidget(m_updateEp);
    layout->addLayout(eps);
    m_info = new QLabel(m_detail);
    m_info->setObjectName(QStringLiteral("APanelInfo"));
    m_info->setTextFormat(Qt::PlainText);
    m_info->setWordWrap(true);
    m_info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_info);
    layout->addStretch(1);

    m_epBar->onDragged = [this](int pos) {
        m_ep->setText(QString::number(pos));
        m_updateEp->setEnabled(true);
    };
    connect(m_ep, &QLineEdit::textEdited, this, guard("AnimePanelDetail textEdited", [this] { m_updateEp->setEnabled(true); }));
    auto sendEdit = [this] {
        TAnime a;
        if (!currentItem(a))
            return;
        const int n = EpisodeFromText(m_ep->text(), a.series_episodes, a.data_UnknownEps);
        if (n < 0)
            return;
        m_updateEp->setEnabled(false);
        m_ep->setEnabled(false);
        requestEpisode(n);
    };
    connect(m_ep, &QLineEdit::returnPressed, this, guard("AnimePanelDetail returnPressed", sendEdit));
    connect(m_updateEp, &QPushButton::clicked, this, guard("AnimePanelDetail clicked", sendEdit));
    connect(m_epBack, &QPushButton::clicked, this, guard("AnimePanelDetail clicked", [this] {
        TAnime a;
        if (currentItem(a) && a.my_watched_episodes > 0) {
            m_epBack->setEnabled(false);
            requestEpisode(a.my_watched_episodes - 1);
        }
    }));
    connect(m_epPlus, &QPushButton::clicked, this, guard("AnimePanelDetail clicked", [this] {
        TAnime a;
        if (currentItem(a) && (a.my_watched_episodes < a.series_episodes || a.data_UnknownEps)) {
            m_epPlus->setEnabled(false);
            requestEpisode(a.my_watched_episodes + 1);
        }
    }));
    connect(m_score, &QComboBox::activated, this, guard("AnimePanelDetail activated", [this](int index) { scoreChosen(index); }));
    connect(m_status, &QComboBox::activated, this, guard("AnimePanelDetail activated", [this](int index) { statusChosen(index); }));
    connect(m_play, &QPushButton::clicked, this, guard("AnimePanelDetail clicked", [this] {
        bool ok = false;
        const int ep = m_ep->text().toInt(&ok);
        if (ok)
            play(ep);
    }));
    connect(m_playNext, &QPushButton::clicked, this, guard("AnimePanelDetail clicked", [this] {
        TAnime a;
        if (currentItem(a))
            play(a.my_watched_episodes + 1);
    }));
    connect(m_details, &QPushButton::clicked, this, guard("AnimePanelDetail clicked", [this] {
        if (m_detailId > 0)
            send(ev::OpenAnimeDataWindow, m_detailId, 0, 0, {}, {}, "Panels Details Button");
    }));
    connect(m_openFolder, &QPushButton::clicked, this, guard("AnimePanelDetail clicked", [this] {
        if (m_folderGreyed)
            setAnimeFolder();
        else
            openAnimeFolder();
    }));
    connect(m_tt, &QPushButton::clicked, this, guard("AnimePanelDetail clicked", [this] {
        TAnime a;
        if (currentItem(a))
            openPage(TorrentSearchUrl(m_host.torrentSiteUrl, DisplayTitle(a)));
    }));
    connect(m_menuButton, &QPushButton::clicked, this, guard("AnimePanelDetail clicked", [this] {
        if (QMenu *m = PrepareMenu())
            m->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    }));
    m_detail->setEnabled(false);
    m_detail->hide();
    return m_detail;
}

void TAnimePanels::applyColours()
{
    QPalette pal = m_detail->palette();
    QLinearGradient g(0, 0, 0, 400);
    if (m_settings.Opt_Visual_DisableGradients) {
        g.setColorAt(0, QColor(128, 128, 128));
        g.setColorAt(1, QColor(128, 128, 128));
    } else {
        g.setColorAt(0, QColor(255, 255, 255));
        g.setColorAt(1, QColor(236, 240, 255));
    }
    pal.setBrush(QPalette::Window, QBrush(g));
    m_detail->setPalette(pal);
}

void TAnimePanels::ShowAnimeDetail(int id)
{
    TPlgAnimeList *l = list();
    if (!m_active || !l || !l->IsADBidValid(id))
        return;
    m_settings.PlgOpt_AnimeList_LastViewed = id;
    m_detail->show();
    m_detail->setEnabled(true);
    if (id != m_lastFilled) {
        m_lastFilled = id;
        FillAnimeDetail(id);
    }
}

void TAnimePanels::RefreshAnimeDetail()
{
    if (m_detailId > 0)
        FillAnimeDetail(m_detailId);
}

bool TAnimePanels::currentItem(TAnime &a) const
{
    TPlgAnimeList *l = list();
    return m_active && m_detailId > 0 && l && l->FillTAnime(a, m_detailId);
}

void TAnimePanels::FillAnimeDetail(int id)
{
    TAnime a;
    if (shuttingDown() || !m_active || !list() || !list()->FillTAnime(a, id))
        return;
    m_detailId = id;
    m_detail->update();
    const QString title = DisplayTitle(a);
    m_caption->setText(PanelCaption(title));
    m_caption->setToolTip(PlainToolTip(title));

    showPicture(id, a.series_imageurl, true);
    m_menuCaption->setText(MenuText(title));
    TAnimeRow row = TAnimeRow::From(a);
    m_epBar->setRow(row);
    m_updateEp->setEnabled(false);
    m_ttAlternate->setEnabled(a.data_hassynonym);
    m_ep->setText(QString::number(a.my_watched_episodes));
    m_epLast->setText(a.data_UnknownEps ? QStringLiteral(" /?") : QStringLiteral(" /") + QString::number(a.series_episodes));
    m_score->setCurrentIndex(qBound(0, a.my_score, 10));
    m_status->setCurrentIndex(StatusChoiceIndex(a.my_status));
    for (QWidget *w : std::initializer_list<QWidget *>{m_ep, m_epBack, m_epPlus, m_score, m_status, m_epBar})
        w->setEnabled(true);
    // Episodes are played by play next; without it the buttons say so.
    for (QPushButton *b : {m_play, m_playNext}) {
        b->setEnabled(canPlay());
        if (!canPlay())
            b->setToolTip(kPlayingNotBuilt);
    }
    m_info->setText(DetailInfoText(a));
    setFolderState(a.pd_AnimeFolder);
}

void TAnimePanels::showPicture(int id, const QString &url, bool fetch)
{
    if (!m_cover.image) {
        m_cover.image = m_image;
        m_cover.loading = m_imageGif;
        m_cover.folder = m_host.picturesFolder;
        m_cover.download = m_host.downloadPicture;
        m_cover.stillShown = [this](int shown) { return m_active && m_detailId == shown && list(); };
    }
    m_cover.show(this, id, url, fetch);
}

void TAnimePanels::setFolderState(const QString &folder)
{
    const bool exists = FolderExists(folder);
    m_folderGreyed = !exists;
    m_openFolder->setText(exists ? QStringLiteral("Folder") : QStringLiteral("Set Folder"));
    m_openFolder->setToolTip(exists ? PlainToolTip(folder) : QStringLiteral("Set the anime's folder"));
    m_moveFolder->setEnabled(exists);
    m_setFolder->setText(exists ? QStringLiteral("[Set] Edit Anime Folder") : QStringLiteral("Set Anime Folder"));
    m_setFolder->setToolTip(exists ? PlainToolTip(folder) : QString());
    m_moveFolder->setToolTip(exists ? PlainToolTip(folder) : QString());
}

} // namespace kestrel
