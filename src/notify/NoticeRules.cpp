/*
 * Maps event numbers and their arguments to the notice each asks for, and places a live window
 * thumbnail; nothing here shows anything. NoticeForEvent builds each notice through the notice
 * helper, which leaves it not clickable, and a case that needs a click sets that on the result.
 */
#include "notify/NoticeRules.h"

#include "core/Events.h"

#include <cmath>

namespace kestrel {

namespace {

const QString kInfo = QStringLiteral("btInfo");
const QString kWarning = QStringLiteral("btWarning");
const QString kError = QStringLiteral("btError");

TNoticeRequest notice(const QString &kind, bool forced, int ms, const QString &title, const QString &text = {})
{
    return {TNotice{title, text, kind, ms, false}, forced};
}

QString withNumber(const QString &title, int n)
{
    // For example "Title" and 12 give "Title: 12".
    return title + QStringLiteral(": ") + QString::number(n);
}

// Rounds to the nearest whole number, halves to even.
int roundEven(double v)
{
    // nearbyint follows the current rounding mode, which by default rounds to nearest with ties to
    // even, so 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(v));
}

} // namespace

QString FileNamePart(const QString &path)
{
    // lastIndexOf gives -1 when a separator is missing, so a bare name comes back whole through
    // mid(0). "C:\a/b.mkv" gives "b.mkv", and a path ending in a separator gives an empty string.
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(cut + 1);
}

std::optional<TNoticeRequest> NoticeForEvent(int ev, int v1, int v2, int v3, const QString &st1, const QString &st2,
                                             const QString &st3)
{
    // F marks the forced notices; the !F ones are left out when update messages are turned off.
    constexpr bool F = true;
    switch (ev) {
    case ev::NetworkError: return notice(kError, F, 3500, st1, st2);
    case ev::NewVersionAvailable:
        return notice(kInfo, F, 5000, QStringLiteral("Kestrel - Update available"),
                      QStringLiteral("A new version of Kestrel is available."));
    case ev::TorrentsRssError: return notice(kError, !F, 3500, QStringLiteral("Torrents RSS Error"));
    case ev::MediaNotRecognized:
        return notice(kWarning, !F, 3500, QStringLiteral("Unable to recognize media"), FileNamePart(st1));
    case ev::MediaNotInList: return notice(kWarning, !F, 3500, QStringLiteral("Media not found in your list"), st1);
    case ev::AnimeAdded: return notice(kInfo, !F, 3500, QStringLiteral("Anime Added:"), st1);
    // v2 carries the new number, which is put after the title from st1, as in "Title: 12".
    case ev::EpisodeUpdated: return notice(kInfo, !F, 2500, QStringLiteral("Episode Updated"), withNumber(st1, v2));
    case ev::ScoreUpdated: return notice(kInfo, !F, 2500, QStringLiteral("Score Updated"), withNumber(st1, v2));
    case ev::StatusUpdated: return notice(kInfo, !F, 2500, QStringLiteral("Status Updated"), st1);
    case ev::UpdateFailed: return notice(kError, F, 3500, QStringLiteral("Update Failed!"), st1);
    case ev::MangaAdded: return notice(kInfo, !F, 3500, QStringLiteral("Manga Added:"), st1);
    case ev::VolumeUpdated: return notice(kInfo, !F, 2500, QStringLiteral("Volume Updated"), withNumber(st1, v2));
    case ev::ChapterUpdated: return notice(kInfo, !F, 2500, QStringLiteral("Chapter Updated"), withNumber(st1, v2));
    case ev::MangaScoreUpdated: return notice(kInfo, !F, 2500, QStringLiteral("Score Updated"), withNumber(st1, v2));
    case ev::MangaStatusUpdated: return notice(kInfo, !F, 2500, QStringLiteral("Status Updated"), st1);
    case ev::MangaUpdateFailed: return notice(kError, F, 3500, QStringLiteral("Update Failed!"), st1);
    case ev::NewTorrentDownload: return notice(kInfo, !F, 3500, QStringLiteral("New Torrent Download"), st2);
    case ev::NewTorrents: {
        // A click brings the torrents window forward.
        auto r = notice(kInfo, !F, 3500, QStringLiteral("Kestrel Torrents Plugin:"),
                        QStringLiteral("There are new torrents available"));
        r.notice.clickable = true;
        return r;
    }
    case ev::TorrentDownloadFailed:
        // The failed download's name in st2 joins the title, and st1 becomes the text.
        return notice(kError, !F, 5000, QStringLiteral("Torrent Download Failed: ") + st2, st1);
    case ev::InvalidFolder: return notice(kWarning, !F, 3500, QStringLiteral("Invalid Folder"), st1);
    case ev::PlayNextSearchFailed:
        // v2 goes into the title; the text is fixed.
        return notice(kWarning, !F, 3500, QStringLiteral("PlayNext Search Failed (%1)").arg(v2),
                      QStringLiteral("Not Found/Old Files"));
    case ev::FolderUpdated: return notice(kInfo, !F, 3500, QStringLiteral("Updating Folder:"), st1);
    case ev::ThemeInstalled: return notice(kInfo, !F, 3500, QStringLiteral("Theme Installed"), st1);
    case ev::ThemeInstallFailed: return notice(kError, !F, 3500, QStringLiteral("Theme Install Failed"), st1);
    case ev::FileRenamed:
        return notice(kInfo, !F, 3500, QStringLiteral("File Renamed Successfully"), FileNamePart(st2));
    case ev::FileRenameFailed: return notice(kError, !F, 3500, QStringLiteral("File Rename FAILED"), FileNamePart(st1));
    case ev::FileMoved: return notice(kInfo, !F, 3500, QStringLiteral("File Moved Successfully"), st2);
    case ev::FileMoveFailed: return notice(kError, !F, 3500, QStringLiteral("File Move FAILED"), st1);
    case ev::TwitterUpdated: return notice(kInfo, !F, 3500, QStringLiteral("Twitter Updated"));
    case ev::TwitterFailed: return notice(kError, !F, 3500, QStringLiteral("Twitter Update Failed"));
    case ev::TwitterLoginFailed:
        return notice(kError, !F, 3500, QStringLiteral("Twitter Login Failed"), QStringLiteral("Try again"));
    // The sender picks everything: st3 is the kind, a non-zero v2 forces it, v3 is the time, and
    // st1 and st2 are the title and text. The logging plugin's tray warning sends v2 1 and v3
    // 3500, a forced notice for 3.5 seconds.
    case ev::TrayNotify: return notice(st3, v2 != 0, v3, st1, st2);
    case ev::NewMessages:
        return notice(kInfo, !F, 3500, QStringLiteral("New Messages Notifier"),
                      QStringLiteral("You have new messages in MAL (%1)").arg(v1));
    // Events without a case give no notice, including those the plugin decides itself.
    default: return std::nullopt;
    }
}

QRect LiveThumbRect(const QRect &panel, const QSize &source)
{
    // A panel away from the origin is taken as it is, whatever its size.
    if (panel.topLeft() != QPoint(0, 0))
        return panel;
    // A source with no area gives an empty rectangle rather than a division by zero.
    if (source.width() <= 0 || source.height() <= 0)
        return {};
    // The width of 192 comes first, and a result that is too tall switches to a height of 142.
    // 1920 by 1080 gives 192 by 108, while 800 by 800 would be 192 high, so it becomes 142 by 142.
    int width = 192;
    int height = roundEven(192.0 / source.width() * source.height());
    if (height > 142) {
        width = roundEven(142.0 / source.height() * source.width());
        height = 142;
    }
    return QRect(0, 0, width, height);
}

} // namespace kestrel
