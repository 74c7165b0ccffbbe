#pragma once
// The cover picture a detail panel shows: the large variant from the picture
// cache, downloaded into it first when missing.
#include <QImage>
#include <QString>
#include <functional>

namespace kestrel {

struct RAnimePicture {
    enum Outcome { Nothing, Loaded, DownloadFailed, Unreadable };
    Outcome outcome = Nothing;
    QImage image;
    QString error; // the image reader's text when Unreadable
};

// Downloads url into folder for the id (both variants); true on success.
using PictureDownload = std::function<bool(const QString &folder, const QString &url, int id)>;

// Nothing without a url or a folder.
RAnimePicture LoadAnimePicture(const QString &folder, const QString &url, int id, const PictureDownload &download);

} // namespace kestrel
