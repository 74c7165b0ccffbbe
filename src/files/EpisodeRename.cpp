/*
 * Builds the new name of an episode file and renames the file in its own folder. EpisodeFileName
 * only works on strings: it either puts the anime tag before the extension or fills the user's
 * pattern, then passes the result through platform::safeFileName. RenameEpisodeFile checks that
 * the file exists, asks for the name and moves the file without replacing another.
 */
#include "files/EpisodeRename.h"

#include "media/NameParser.h"
#include "platform/FileOps.h"

#include <QFileInfo>

namespace kestrel {

namespace {

// ".mkv" of "x.mkv"; empty without a dot.
QString extensionOf(const QString &fileName)
{
    // The last dot wins, so "ep.01.mkv" gives ".mkv".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot);
}

void replaceFirst(QString &text, const QString &what, const QString &with)
{
    // Only the first occurrence is replaced, so a second "%EP%" in a pattern stays as literal
    // text.
    const qsizetype at = text.indexOf(what);
    if (at >= 0)
        text.replace(at, what.size(), with);
}

} // namespace

QString AnimeTag(int animeId, int episode)
{
    return QStringLiteral("[MID#%1#%2#]").arg(animeId).arg(episode);
}

QString FileSafeTitle(const QString &title)
{
    QString out = title;
    for (const QChar c : QStringLiteral("\\/:*?<>|\""))
        out.remove(c);
    return out;
}

QString EpisodeFileName(const QString &fileName, const TEpisodeName &name)
{
    const QString tag = AnimeTag(name.animeId, name.episode);
    const QString ext = platform::safeFileName(QString(), extensionOf(fileName));
    const QString stem = fileName.left(fileName.size() - extensionOf(fileName).size());
    QString result;
    if (name.tagOnly) {
        // The test ignores case, so a tag already present in another case also means there is
        // nothing to do.
        if (fileName.contains(tag, Qt::CaseInsensitive))
            return {};
        // The tag goes right before the extension; a long name gives way.
        result = platform::safeFileName(stem, tag + ext);
    } else {
        QString text = name.pattern;
        replaceFirst(text, QStringLiteral("%FANSUB%"), LeadingGroup(fileName));
        replaceFirst(text, QStringLiteral("%NAME%"), FileSafeTitle(name.title));
        // Episode 7 becomes "07" when episodeTotal is 24 and "007" when it is 120. The padding
        // never shortens a number, so 1000 stays "1000".
        const int width = name.episodeTotal >= 100 ? 3 : 2;
        replaceFirst(text, QStringLiteral("%EP%"), QStringLiteral("%1").arg(name.episode, width, 10, QLatin1Char('0')));
        replaceFirst(text, QStringLiteral("%MALTAG%"), tag);
        // Clears empty brackets left when a placeholder inside "[...]" was filled with an empty
        // text.
        text.remove(QStringLiteral("[]"));
        result = platform::safeFileName(text, ext);
    }
    // A name that came out empty, is only the extension or matches the current name means there is
    // nothing to rename.
    if (result.isEmpty() || result == ext || result == fileName)
        return {};
    return result;
}

RenameResult RenameEpisodeFile(QString &path, const TEpisodeName &name, QString *error)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        if (error)
            *error = QStringLiteral("%1 does not exist").arg(path);
        return RenameResult::Failed;
    }
    const QString newName = EpisodeFileName(info.fileName(), name);
    if (newName.isEmpty())
        return RenameResult::NothingToDo;
    const QString target = info.path() + QLatin1Char('/') + newName;
    const QString source = path;
    path = target;
    return platform::moveFileNoReplace(source, target, error) ? RenameResult::Renamed : RenameResult::Failed;
}

} // namespace kestrel
