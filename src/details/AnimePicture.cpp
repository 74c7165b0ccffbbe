/*
 * Loads the large cover variant of an anime from the picture cache folder, calling the given
 * download first when the cache is incomplete. Every path ends in an RAnimePicture whose outcome
 * tells which case happened.
 */
#include "details/AnimePicture.h"

#include "service/Pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace kestrel {

namespace {

RAnimePicture readPicture(const QString &file)
{
    RAnimePicture out;
    QImageReader reader(file);
    out.image = reader.read();
    out.outcome = out.image.isNull() ? RAnimePicture::Unreadable : RAnimePicture::Loaded;
    if (out.image.isNull())
        out.error = reader.errorString();
    return out;
}

} // namespace

RAnimePicture LoadAnimePicture(const QString &folder, const QString &url, int id, const PictureDownload &download)
{
    if (url.isEmpty() || folder.isEmpty())
        return {};
    const TPictureFiles files = PictureFiles(folder, id);
    // The cache counts only when both variants exist; with just one of them, the download runs
    // again.
    if (QFileInfo::exists(files.cover) && QFileInfo::exists(files.large))
        return readPicture(files.large);
    QDir().mkpath(folder);
    // An unset download function counts as a failed download. A download that reports success is
    // still read, so a bad file gives Unreadable, not DownloadFailed.
    if (download && download(folder, url, id))
        return readPicture(files.large);
    RAnimePicture failed;
    failed.outcome = RAnimePicture::DownloadFailed;
    return failed;
}

} // namespace kestrel
