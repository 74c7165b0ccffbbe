#pragma once
// Cover pictures: download, decode, save, and the two bordered thumbnails the
// panels show. File names come from the anime id alone.
#include "core/Endpoints.h"
#include "service/EventSink.h"
#include "service/HttpClient.h"

#include <QColor>
#include <QImage>
#include <QString>

namespace kestrel {

class TSettings;

struct TPictureFiles {
    QString cover; // <folder>/<id>.jpg
    QString small; // <folder>/<id>_AP3.jpg, 77 x 108, edge line RGB(75, 94, 123)
    QString large; // <folder>/<id>_NP.jpg, 175 x 230, black edge line
};

TPictureFiles PictureFiles(const QString &folder, int id);

// The cover fitted into w x h with cropping, a one-pixel line along its edges.
// Null when the fitting failed.
QImage PictureThumbnail(const QImage &cover, int w, int h, const QColor &edge);

class TPictureDownloader {
public:
    static constexpr int SmallWidth = 77;
    static constexpr int SmallHeight = 108;
    static constexpr int LargeWidth = 175;
    static constexpr int LargeHeight = 230;

    // The settings are read for the proxy before every download.
    TPictureDownloader(TEventSink sink, const TSettings &settings, TEndpoints endpoints);

    // Blocking. Returns false for an empty URL or an id below 1 (no event),
    // and after sending 3025 with "Error loading Picture (N)" for a failure.
    bool DownloadPicture(const QString &folder, const QString &url, int id);

    qint64 maxBytes = 10 * 1024 * 1024;
    // Decoded pictures larger than this are refused.
    qint64 maxImageBytes = 64 * 1024 * 1024;
    int timeoutMs = 30000;

private:
    bool fail(int code, const QString &message);

    TEventSink m_sink;
    const TSettings &m_settings;
    TEndpoints m_endpoints;
    THttpClient m_http;
};

} // namespace kestrel
