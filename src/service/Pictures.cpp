/*
 * Downloads a cover picture over HTTP, decodes it, saves it as JPEG and derives two thumbnails
 * with a one-pixel edge line. DownloadPicture runs these steps in a fixed order: check the
 * address, fetch the picture through the proxy from the settings, decode it, save the cover, then
 * build and save the small and the large thumbnail. It stops at the first failure and reports it
 * through fail, which sends a network error event carrying a step code and returns false. Every
 * file goes through saveFile, which retries once after recoverFileAccess. PictureFiles derives all
 * three paths from the folder and the id alone.
 */
#include "service/Pictures.h"

#include "core/Events.h"
#include "core/Pictures.h"
#include "platform/FileUtil.h"
#include "service/Proxy.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

namespace kestrel {

namespace {

// A one-pixel line along the four edges.
void drawEdge(QImage &image, const QColor &colour)
{
    const int w = image.width(), h = image.height();
    // The top and bottom rows; the corners are drawn again by the column loop.
    for (int x = 0; x < w; ++x) {
        image.setPixelColor(x, 0, colour);
        image.setPixelColor(x, h - 1, colour);
    }
    for (int y = 0; y < h; ++y) {
        image.setPixelColor(0, y, colour);
        image.setPixelColor(w - 1, y, colour);
    }
}

bool encodeJpeg(const QImage &image, QByteArray *out, QString *error)
{
    QBuffer buffer(out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    // The picture is converted to RGB32 first, since JPEG carries no alpha channel.
    if (writer.write(image.convertToFormat(QImage::Format_RGB32)))
        return true;
    *error = writer.errorString();
    return false;
}

// Clears what commonly stops a save: a missing folder, an empty folder in
// the file's place, a file without write permission.
void recoverFileAccess(const QString &path)
{
    const QFileInfo info(path);
    // mkpath creates any missing parent folders. rmdir removes only an empty folder, so a folder
    // with files in it still blocks the save, and the retry then fails.
    QDir().mkpath(info.absolutePath());
    if (info.isDir() && !info.isSymLink())
        QDir().rmdir(path); // only when empty
    else if (info.isFile() && !info.isWritable())
        QFile::setPermissions(path, info.permissions() | QFileDevice::WriteOwner);
}

// One retry after the recovery step.
bool saveFile(const QString &path, const QByteArray &data, QString *error)
{
    if (platform::writeFileAtomic(path, data, error))
        return true;
    recoverFileAccess(path);
    // When the retry fails, its error text replaces the first one.
    return platform::writeFileAtomic(path, data, error);
}

} // namespace

QImage PictureThumbnail(const QImage &cover, int w, int h, const QColor &edge)
{
    QImage thumb = cover;
    FitPicture(thumb, w, h, true);
    // The result is judged by its size alone: anything other than exactly w x h counts as a
    // failure.
    if (thumb.size() != QSize(w, h))
        return {};
    drawEdge(thumb, edge);
    return thumb;
}

TPictureFiles PictureFiles(const QString &folder, int id)
{
    const QDir dir(folder);
    const QString base = QString::number(id);
    // For example, folder "pics" and id 42 give pics/42.jpg, pics/42_AP3.jpg and pics/42_NP.jpg.
    return {dir.filePath(base + QLatin1String(".jpg")), dir.filePath(base + QLatin1String("_AP3.jpg")),
            dir.filePath(base + QLatin1String("_NP.jpg"))};
}

TPictureDownloader::TPictureDownloader(TEventSink sink, const TSettings &settings, TEndpoints endpoints)
    : m_sink(std::move(sink)), m_settings(settings), m_endpoints(std::move(endpoints))
{}

bool TPictureDownloader::fail(int code, const QString &message)
{
    // The code appears in the second text, e.g. fail(3, error) sends the error text with "Error
    // loading Picture (3)".
    m_sink({ev::NetworkError, 0, 0, 0, message, QStringLiteral("Error loading Picture (%1)").arg(code)});
    return false;
}

bool TPictureDownloader::DownloadPicture(const QString &folder, const QString &url, int id)
{
    // These cases return without any event.
    if (url.isEmpty() || id < 1)
        return false;
    const QUrl address(url);
    // Only http and https addresses are fetched; anything else fails with code 1.
    if (!address.isValid() || (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http")))
        return fail(1, QStringLiteral("Invalid address"));

    // Download.
    ApplyProxySettings(m_http, m_settings);
    // The proxy and limits are set again on every call, so changed settings apply from the next
    // download.
    m_http.timeoutMs = timeoutMs;
    m_http.maxAnswerBytes = maxBytes;
    THttpRequest request;
    request.url = address;
    request.headers = {{"User-Agent", ClientKey}, {"Referer", m_endpoints.makerUrl.toUtf8()}};
    const THttpResponse response = m_http.send(request);
    if (response.status == 0)
        return fail(1, response.error);
    if (response.status != 200)
        return fail(1, QStringLiteral("%1 %2").arg(response.status).arg(response.reason));

    // Decode, in the format the address names and no other.
    const bool webp = address.path().endsWith(QLatin1String(".webp"), Qt::CaseInsensitive);
    QBuffer buffer;
    buffer.setData(response.body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, webp ? "webp" : "jpeg");
    // With auto-detection off, a body in another format fails to decode with code 2. For example,
    // a PNG at a .jpg address is refused.
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    // The size is read from the header before decoding, at 4 bytes a pixel. 5000 x 4000 gives
    // 80,000,000, which is above 67,108,864 and is refused, while 4000 x 4000 gives 64,000,000 and
    // passes. When no size is known, the check is skipped.
    if (size.isValid() && qint64(size.width()) * size.height() * 4 > maxImageBytes)
        return fail(2, QStringLiteral("The picture is too large (%1 x %2)").arg(size.width()).arg(size.height()));
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        return fail(2, reader.errorString());

    const TPictureFiles files = PictureFiles(folder, id);
    QByteArray bytes;
    QString error;
    // The cover is saved before the thumbnails, so a thumbnail failure leaves the cover file in
    // place.
    if (!encodeJpeg(picture, &bytes, &error) || !saveFile(files.cover, bytes, &error))
        return fail(3, error);

    const struct {
        int width, height;
        QColor edge;
        // A reference into files, which lives until the function returns.
        const QString &path;
        int makeCode, saveCode;
    } thumbnails[] = {
        {SmallWidth, SmallHeight, QColor(75, 94, 123), files.small, 4, 5},
        {LargeWidth, LargeHeight, QColor(Qt::black), files.large, 6, 7},
    };
    for (const auto &t : thumbnails) {
        const QImage thumb = PictureThumbnail(picture, t.width, t.height, t.edge);
        if (thumb.isNull())
            return fail(t.makeCode, QStringLiteral("The thumbnail could not be made"));
        bytes.clear();
        if (!encodeJpeg(thumb, &bytes, &error))
            return fail(t.makeCode, error);
        if (!saveFile(t.path, bytes, &error))
            return fail(t.saveCode, error);
    }
    return true;
}

} // namespace kestrel
