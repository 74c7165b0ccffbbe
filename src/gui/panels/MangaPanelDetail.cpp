// The manga panels' detail panel: caption, cover, chapter and volume bars
// and edits, score and status boxes, buttons and the context menu.
#include "gui/panels/MangaPanels.h"

#include "core/Events.h"
#include "core/Settings.h"
#include "core/Shell.h"
#include "gui/panels/DetailWidgets.h"
#include "lists/PlgMangaList.h"
#include "platform/Guard.h"
#include "service/Pictures.h"

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrel {

Q_DECLARE_LOGGING_CATEGORY(lcPanels)

namespace {

QPushButton *makeButton(QWidget *parent, const char *name, const QString &text, const QString &hint)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    return b;
}

// The bar's row: only the read and total counts matter to it.
TAnimeRow barRow(int read, int count, bool unknown)
{
    TAnimeRow r;
    r.watched = read;
    r.episodes = count;
    r.unknownEps = unknown;
    r.airing = 1;
    return r;
}

} // namespace

void TMangaPanels::buildCounter(Counter &c, QWidget *parent, const char *prefix, const QString &caption)
{
    const QString p = QString::fromLatin1(prefix);
    c.bar = new TEpisodeBar(parent);
    c.bar->setObjectName(p == QLatin1String("Chp") ? QStringLiteral("MPanelChpsControl")
                                                     : QStringLiteral("MPanelVolsControl"));
    c.edit = new QLineEdit(parent);
    c.edit->setObjectName(p == QLatin1String("Chp") ? QStringLiteral("MPanelEp") : QStringLiteral("MPanelVol"));
    c.edit->setToolTip(QStringLiteral("Press Enter to Update"));
    c.edit->setMaxLength(6);
    c.edit->setMaximumWidth(52);
    c.edit->setAlignment(Qt::AlignRight);
    c.last = new QLabel(parent);
    c.last->setObjectName(p == QLatin1String("Chp") ? QStringLiteral("MPanelChLast") : QStringLiteral("MPanelVolLast"));
    c.last->setTextFormat(Qt::PlainText);
    const QByteArray back = "MPanel" + QByteArray(prefix) + "Back";
    const QByteArray plus = "MPanel" + QByteArray(prefix) + "Plus";
    const QByteArray update = "MPanelUpdate" + QByteArray(prefix) + "Button";
    c.back = makeButton(parent, back.constData(), QStringLiteral("-"), QStringLiteral("One back"));
    c.plus = makeButton(parent, plus.constData(), QStringLiteral("+"), QStringLiteral("One more"));
    c.update = makeButton(parent, update.constData(), QStringLiteral("Update"), QStringLiteral("Send the number"));
    for (QPushButton *b : {c.back, c.plus})
        b->setFixedWidth(26);
    auto *row = new QHBoxLayout;
    row->setSpacing(3);
    row->addWidget(new QLabel(caption, parent));
    row->addWidget(c.back);
    row->addWidget(c.edit);
    row->addWidget(c.last);
    row->addWidget(c.plus);
    row->addStretch(1);
    row->addWidget(c.update);
    auto *layout = qobject_cast<QVBoxLayout *>(parent->layout());
    layout->addWidget(c.bar);
    layout->addLayout(row);
}

void TMangaPanels::connectCounter(Counter &c, bool chapters)
{
    auto counts = [this, chapters](int &read, int &count, bool &unknown) {
        TManga m;
        if (!currentItem(m))
            return false;
        read = chapters ? m.my_read_chapters : m.my_read_volumes;
        count = chapters ? m.manga_chapters : m.manga_volumes;
        unknown = chapters ? m.data_UnknownChaps : m.data_UnknownVols;
        return true;
    };
    c.bar->onDragged = [&c](int pos) {
        c.edit->setText(QString::number(pos));
        c.update->setEnabled(true);
    };
    connect(c.edit, &QLineEdit::textEdited, this, guard("MangaPanels edit", [&c] { c.update->setEnabled(true); }));
    auto sendEdit = [this, &c, counts] {
        int read = 0, count = 0;
        bool unknown = false;
        if (!counts(read, count, unknown))
            return;
        const int n = EpisodeFromText(c.edit->text(), count, unknown);
        if (n < 0)
            return;
        c.update->setEnabled(false);
        c.edit->setEnabled(false);
        request(c, n);
    };
    connect(c.edit, &QLineEdit::returnPressed, this, guard("MangaPanels enter", sendEdit));
    connect(c.update, &QPushButton::clicked, this, guard("MangaPanels update", sendEdit));
    connect(c.back, &QPushButton::clicked, this, guard("MangaPanels back", [this, &c, counts] {
                int read = 0, count = 0;
                bool unknown = false;
                if (counts(read, count, unknown) && read > 0) {
                    c.back->setEnabled(false);
                    request(c, read - 1);
                }
            }));
    connect(c.plus, &QPushButton::clicked, this, guard("MangaPanels plus", [this, &c, counts] {
                int read = 0, count = 0;
                bool unknown = false;
                if (counts(read, count, unknown) && (read < count || unknown)) {
                    c.plus->setEnabled(false);
                    request(c, read + 1);
                }
            }));
}

QWidget *TMangaPanels::buildDetail()
{
    m_detail = new QFrame;
    m_detail->setObjectName(QStringLiteral("MPanelContainer"));
    m_detail->setFrameShape(QFrame::StyledPanel);
    m_detail->setAutoFillBackground(true);
    m_detail->setMinimumWidth(250);
    m_detail->setMaximumWidth(320);
    auto *layout = new QVBoxLayout(m_detail);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(5);

    m_caption = new TClickLabel(m_detail);
    m_caption->setObjectName(QStringLiteral("MPanelMangaCaption"));
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setWordWrap(true);
    m_caption->setCursor(Qt::PointingHandCursor);
    m_caption->setToolTip(QStringLiteral("Left click: the manga's page. Right click: its forum."));
    QFont bold = m_caption->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    m_caption->setFont(bold);
    m_caption->onClick = [this](Qt::MouseButton b) {
        if (m_detailId <= 0)
            return;
        if (b == Qt::LeftButton)
            openPage(ServiceMangaPage(m_host.serviceUrl, m_detailId));
        else if (b == Qt::RightButton)
            openPage(ServiceMangaForumPage(m_host.serviceUrl, m_detailId));
    };
    layout->addWidget(m_caption);

    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *imageBox = new QWidget(m_detail);
    imageBox->setFixedSize(TPictureDownloader::SmallWidth, TPictureDownloader::SmallHeight);
    auto *imageLayout = new QVBoxLayout(imageBox);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    m_image = new QLabel(imageBox);
    m_image->setObjectName(QStringLiteral("MPanelImage"));
    m_image->setAlignment(Qt::AlignCenter);
    imageLayout->addWidget(m_image);
    m_imageGif = new QLabel(QStringLiteral("Loading..."), imageBox);
    m_imageGif->setObjectName(QStringLiteral("MPanelImageGif"));
    m_imageGif->setAlignment(Qt::AlignCenter);
    m_imageGif->hide();
    imageLayout->addWidget(m_imageGif);
    top->addWidget(imageBox, 0, Qt::AlignTop);
    m_cover.image = m_image;
    m_cover.loading = m_imageGif;
    m_cover.folder = m_host.picturesFolder;
    m_cover.download = m_host.downloadPicture;
    m_cover.stillShown = [this](int id) { return m_active && m_detailId == id && list(); };

    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    m_status = new QComboBox(m_detail);
    m_status->setObjectName(QStringLiteral("MPanelStatus"));
    for (const MangaStatusChoice &c : kMangaStatusChoices)
        m_status->addItem(QString::fromLatin1(c.caption));
    m_score = new QComboBox(m_detail);
    m_score->setObjectName(QStringLiteral("MPanelScore"));
    for (const char *s : kScoreCaptions)
        m_score->addItem(QString::fromLatin1(s));
    right->addWidget(m_status);
    right->addWidget(m_score);
    auto *buttons = new QGridLayout;
    buttons->setSpacing(3);
    m_openFolder = makeButton(m_detail, "MPanelButtonOpenFolder", QStringLiteral("Folder"), QStringLiteral("Open the manga's folder"));
    m_tt = makeButton(m_detail, "MPanelButtonTT", QStringLiteral("Torrents"), QStringLiteral("Search in TokyoTosho"));
    m_info = makeButton(m_detail, "MPanelButtonAInfo", QStringLiteral("Info"), QStringLiteral("The manga's page"));
    m_menuButton = makeButton(m_detail, "MPanelMenuButton", QStringLiteral("Menu"), QStringLiteral("More actions"));
    buttons->addWidget(m_openFolder, 0, 0);
    buttons->addWidget(m_tt, 0, 1);
    buttons->addWidget(m_info, 1, 0);
    buttons->addWidget(m_menuButton, 1, 1);
    right->addLayout(buttons);
    right->addStretch(1);
    top->addLayout(right, 1);
    layout->addLayout(top);

    m_chapters.request = ev::UpdateChapterRequest;
    m_chapters.label = "Manga Panels Chapter Request";
    m_volumes.request = ev::UpdateVolumeRequest;
    m_volumes.label = "Manga Panels Volume Request";
    buildCounter(m_chapters, m_detail, "Chp", QStringLiteral("Chapter:"));
    buildCounter(m_volumes, m_detail, "Vol", QStringLiteral("Volume:"));
    connectCounter(m_chapters, true);
    connectCounter(m_volumes, false);
    layout->addStretch(1);

    connect(m_score, &QComboBox::activated, this, guard("MangaPanels score", [this](int index) { scoreChosen(index); }));
    connect(m_status, &QComboBox::activated, this, guard("MangaPanels status", [this](int index) { statusChosen(index); }));
    connect(m_openFolder, &QPushButton::clicked, this, guard("MangaPanels folder", [this] { openFolder(); }));
    connect(m_tt, &QPushButton::clicked, this, guard("MangaPanels torrents", [this] {
                TManga m;
                if (currentItem(m))
                    openPage(MangaTorrentSearchUrl(m_host.torrentSiteUrl, m.manga_title));
            }));
    connect(m_info, &QPushButton::clicked, this, guard("MangaPanels info", [this] {
                if (m_detailId > 0)
                    openPage(ServiceMangaPage(m_host.serviceUrl, m_detailId));
            }));
    connect(m_menuButton, &QPushButton::clicked, this, guard("MangaPanels menu", [this] {
                if (m_detailId > 0)
                    m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
            }));
    m_detail->setEnabled(false);
    m_detail->hide();
    return m_detail;
}

void TMangaPanels::buildMenu()
{
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("MangaPanelMenu"));
    m_menuCaption = m_menu->addAction(QString());
    m_menuCaption->setEnabled(false);
    m_menu->addSeparator();
    auto add = [this](const char *name, const QString &text, auto slot) {
        QAction *a = m_menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, guard(name, slot));
    };
    add("MMenuMangaPage", QStringLiteral("Manga Page"), [this] {
        if (m_detailId > 0)
            openPage(ServiceMangaPage(m_host.serviceUrl, m_detailId));
    });
    add("MMenuForum", QStringLiteral("Forum"), [this] {
        if (m_detailId > 0)
            openPage(ServiceMangaForumPage(m_host.serviceUrl, m_detailId));
    });
    add("MMenuOpenFolder", QStringLiteral("Open Manga Folder"), [this] { openFolder(); });
    m_menu->addSeparator();
    add("MMenuRefresh", QStringLiteral("Refresh Manga List"), [this] {
        m_engine.SendEvent(ev::MangaRefresh, 0, 0, 0, {}, {}, {}, "Manga Panels Refresh");
    });
}

void TMangaPanels::applyColours()
{
    QPalette pal = m_detail->palette();
    QLinearGradient g(0, 0, 0, 400);
    if (m_settings.Opt_Visual_DisableGradients) {
        g.setColorAt(0, QColor(128, 128, 128));
        g.setColorAt(1, QColor(128, 128, 128));
    } else {
        g.setColorAt(0, QColor(208, 215, 225));
        g.setColorAt(1, QColor(255, 255, 255));
    }
    pal.setBrush(QPalette::Window, QBrush(g));
    m_detail->setPalette(pal);
}

bool TMangaPanels::currentItem(TManga &m) const
{
    TPlgMangaList *l = list();
    return m_active && m_detailId > 0 && l && l->FillTManga(m, m_detailId);
}

void TMangaPanels::ShowMangaDetail(int id)
{
    TPlgMangaList *l = list();
    if (!m_active || !l || l->GetIndexByMangaID(id) < 0)
        return;
    m_settings.PlgOpt_MangaList_LastViewed = id;
    m_detail->show();
    m_detail->setEnabled(true);
    if (QString::number(id) != m_lastLoaded) {
        m_lastLoaded = QString::number(id);
        FillMangaDetail(id);
    }
}

void TMangaPanels::RefreshMangaDetail()
{
    if (m_detailId > 0)
        FillMangaDetail(m_detailId);
}

void TMangaPanels::fillCounter(Counter &c, int read, int count, bool unknown)
{
    c.bar->setRow(barRow(read, count, unknown));
    c.update->setEnabled(false);
    c.edit->setText(QString::number(read));
    c.last->setText(unknown ? QStringLiteral(" /?") : QStringLiteral(" /") + QString::number(count));
    for (QWidget *w : std::initializer_list<QWidget *>{c.edit, c.back, c.plus, c.bar})
        w->setEnabled(true);
}

void TMangaPanels::FillMangaDetail(int id)
{
    TManga m;
    if (shuttingDown() || !m_active || !list() || !list()->FillTManga(m, id))
        return;
    m_detailId = id;
    qCDebug(lcPanels) << "manga detail" << id;
    m_caption->setText(PanelCaption(m.manga_title));
    m_caption->setToolTip(PlainToolTip(m.manga_title));
    m_cover.show(this, id, m.manga_series_imageurl, true);
    m_menuCaption->setText(MenuText(m.manga_title));
    fillCounter(m_chapters, m.my_read_chapters, m.manga_chapters, m.data_UnknownChaps);
    fillCounter(m_volumes, m.my_read_volumes, m.manga_volumes, m.data_UnknownVols);
    m_score->setCurrentIndex(qBound(0, m.my_score, 10));
    int status = -1;
    for (int i = 0; i < 5; ++i)
        if (kMangaStatusChoices[i].status == m.my_status)
            status = i;
    m_status->setCurrentIndex(status);
    m_score->setEnabled(true);
    m_status->setEnabled(true);
    m_openFolder->setEnabled(!m.pd_MangaFolder.isEmpty());
    m_openFolder->setToolTip(m.pd_MangaFolder.isEmpty() ? QStringLiteral("No folder set") : PlainToolTip(m.pd_MangaFolder));
}

// ---- requests

void TMangaPanels::request(const Counter &c, int value)
{
    TManga m;
    if (!currentItem(m))
        return;
    m_engine.SendEvent(c.request, m.manga_mangadb_id, m.my_id, value, m.manga_title, {}, {}, c.label);
}

void TMangaPanels::scoreChosen(int index)
{
    TManga m;
    if (index < 0 || index > 10 || !currentItem(m))
        return;
    m_engine.SendEvent(ev::UpdateMangaScoreRequest, m.manga_mangadb_id, m.my_id, index, m.manga_title, {}, {},
                       "Manga Panels Score Request");
}

void TMangaPanels::statusChosen(int index)
{
    TManga m;
    if (index < 0 || index >= int(std::size(kMangaStatusChoices)) || !currentItem(m))
        return;
    const int status = kMangaStatusChoices[index].status;
    if (status == 0)
        m_engine.SendEvent(ev::DeleteMangaRequest, m.manga_mangadb_id, 0, 0, {}, {}, {}, "Manga Panels Delete Request");
    else
        m_engine.SendEvent(ev::UpdateMangaStatusRequest, m.manga_mangadb_id, m.my_id, status, m.manga_title, {}, {},
                           "Manga Panels Status Request");
}

void TMangaPanels::openFolder()
{
    TManga m;
    if (!currentItem(m) || !m_host.shell)
        return;
    if (!m.pd_MangaFolder.isEmpty() && QDir(m.pd_MangaFolder).exists())
        m_host.shell->openUrl(QUrl::fromLocalFile(m.pd_MangaFolder));
    else
        m_host.shell->message(QStringLiteral("Directory doesn't exist: ") + m.pd_MangaFolder);
}

void TMangaPanels::openPage(const QUrl &url)
{
    if (m_host.shell)
        m_host.shell->openUrl(url);
}

} // namespace kestrel
