// Cover downloads against the local list service and a loopback server: the
// cover and both bordered thumbnails from JPEG and WebP, file names from the
// id alone, the error codes, and the retry after a failed save.
#include "core/Events.h"
#include "core/Pictures.h"
#include "platform/MiniHttpServer.h"
#include "service/Pictures.h"
#include "support/EventRecorder.h"
#include "support/LocalServiceFixture.h"
#include "support/QtPrinters.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

using namespace kestrel;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::MiniHttpServer;

namespace {

// Writes the image into an in-memory buffer in the named format. A failed write is only recorded
// as a test failure, so the caller still gets whatever bytes were produced, possibly none.
QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Quality 100 keeps the encoding loss small, so decoded pixels stay close to the source for
    // the tolerance checks later on.
    writer.setQuality(100);
    EXPECT_TRUE(writer.write(image)) << writer.errorString();
    return bytes;
}

// A cover with a different colour in each quarter, so that a wrong crop shows.
QImage testCover(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    // The right and bottom quarters start at w / 2 and take w - w / 2 pixels, so odd sizes leave
    // no unpainted column or row: for w = 225 the left half is 112 wide and the right half 113.
    p.fillRect(0, 0, w / 2, h / 2, QColor(220, 40, 40));
    p.fillRect(w / 2, 0, w - w / 2, h / 2, QColor(40, 200, 60));
    p.fillRect(0, h / 2, w / 2, h - h / 2, QColor(240, 220, 50));
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(30, 60, 210));
    return image;
}

// Takes the largest absolute difference over the red, green and blue channels, so 0 means the same
// colour: (10, 20, 30) against (12, 20, 25) gives 5.
int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Compares brightness only, through qGray, so two colours of equal grey level but different hue
// count as equal.
int lumaDistance(QRgb a, QRgb b)
{
    return std::abs(qGray(a) - qGray(b));
}

// The largest difference of any edge pixel from the colour.
template <class Distance> int edgeWorst(const QImage &image, QColor colour, Distance distance)
{
    // Reads the top and bottom rows, then the left and right columns; the corners are read twice,
    // which cannot change a maximum. The image needs at least one row and one column.
    int worst = 0;
    const QRgb c = colour.rgb();
    for (int x = 0; x < image.width(); ++x)
        worst = std::max({worst, distance(image.pixel(x, 0), c), distance(image.pixel(x, image.height() - 1), c)});
    for (int y = 0; y < image.height(); ++y)
        worst = std::max({worst, distance(image.pixel(0, y), c), distance(image.pixel(image.width() - 1, y), c)});
    return worst;
}

// Edge check for JPEG output, where only the brightness of the line is expected to stay close.
int edgeLumaDistance(const QImage &image, QColor colour)
{
    return edgeWorst(image, colour, lumaDistance);
}

// The mean difference of the pixels inside the edge line's neighbourhood.
double interiorDistance(const QImage &a, const QImage &b)
{
    double sum = 0;
    int n = 0;
    // A margin of three pixels on each side is skipped, covering the one-pixel edge line and its
    // neighbourhood: for 77 by 108 that averages 71 × 102 = 7242 pixels. b must be at least as
    // large as a.
    for (int y = 3; y < a.height() - 3; ++y)
        for (int x = 3; x < a.width() - 3; ++x, ++n)
            sum += channelDistance(a.pixel(x, y), b.pixel(x, y));
    // With no interior pixels, as for a side of six or less, the result is 1e9, so an upper-bound
    // expectation fails instead of passing on an empty average.
    return n ? sum / n : 1e9;
}

// Entry names sorted by name, folders counted as well as files, so a stray folder shows up in a
// comparison.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

// Builds on the local-service settings test. It adds a loopback server that logs every request in
// seen and answers it with the bytes in served, labelled image/webp. It also adds a downloader
// that reports to recorder.
class PictureDownloadTest : public test::LocalServiceSettingsTest {
protected:
    void SetUp() override
    {
        LocalServiceSettingsTest::SetUp();
        // The base setup can fail fatally; stopping here keeps the rest from using members it did
        // not prepare.
        if (HasFatalFailure())
            return;
        // The handler ignores the path, so any URL on this server, whatever its suffix, gets the
        // same body.
        server.setHandler([this](const HttpRequest &r, MiniHttpServer::Responder respond) {
            seen.append(r);
            HttpResponse answer;
            answer.contentType = "image/webp";
            answer.body = served;
            respond(answer);
        });
        ASSERT_TRUE(server.listen(0));
        pictures = std::make_unique<TPictureDownloader>(recorder.sink(), *settings, endpoints);
        folder = dir.filePath(QStringLiteral("Pictures"));
        // The first anime key of the local service's catalogue, so coverUrl(animeId) names a cover
        // the service can deliver.
        animeId = svc.state().catalogue(localservice::Kind::Anime).firstKey();
    }

    // The local service's cover path for an id; an id it does not list, as 999999999 in
    // ErrorCodes, is expected to fail with code 1.
    QString coverUrl(int id) const { return svc.baseUrl().toString() + QStringLiteral("/images/anime/%1.jpg").arg(id); }
    // The path is appended as text, so escapes such as %20 and %2F reach the downloader as
    // written.
    QString serverUrl(const QString &path) const { return server.baseUrl().toString() + path; }

    // The event a failed download is expected to send: a NetworkError with the code in its text.
    // st1 is copied from the recorded event, so the comparison leaves that text out; the tests
    // check it separately for being non-empty.
    TCoreEvent pictureError(int code) const
    {
        return {ev::NetworkError,
                0,
                0,
                0,
                recorder.events.value(0).st1,
                QStringLiteral("Error loading Picture (%1)").arg(code)};
    }

    MiniHttpServer server;
    // Every request the loopback server received, in order.
    QList<HttpRequest> seen;
    // The body the loopback server returns; each test sets it before downloading.
    QByteArray served;
    test::EventRecorder recorder;
    std::unique_ptr<TPictureDownloader> pictures;
    QString folder;
    int animeId = 0;
};

} // namespace

TEST_F(PictureDownloadTest, PathsComeFromTheIdAlone)
{
    // Names depend only on folder and id: the cover is <id>.jpg, the small thumbnail adds _AP3 and
    // the large adds _NP. A trailing slash on the folder gives no doubled separator.
    const TPictureFiles files = PictureFiles(QStringLiteral("/p/Pictures"), 4211);
    EXPECT_EQ(files.cover, QStringLiteral("/p/Pictures/4211.jpg"));
    EXPECT_EQ(files.small, QStringLiteral("/p/Pictures/4211_AP3.jpg"));
    EXPECT_EQ(files.large, QStringLiteral("/p/Pictures/4211_NP.jpg"));
    EXPECT_EQ(PictureFiles(QStringLiteral("/p/Pictures/"), 7).cover, QStringLiteral("/p/Pictures/7.jpg"));
}

TEST(PictureThumbnail, FittedWithCroppingInsideAnExactEdgeLine)
{
    // Each size is checked for its exact dimensions and for an edge line of exactly the given
    // colour. Its inside must equal FitPicture's cropping fit pixel for pixel, so the line is
    // drawn over the fitted picture rather than shrinking it.
    const QImage cover = testCover(225, 350);
    for (const auto &[w, h, edge] :
         {std::tuple{77, 108, QColor(75, 94, 123)}, std::tuple{175, 230, QColor(Qt::black)}}) {
        const QImage thumb = PictureThumbnail(cover, w, h, edge);
        ASSERT_EQ(thumb.size(), QSize(w, h));
        EXPECT_EQ(edgeWorst(thumb, edge, channelDistance), 0) << w;
        QImage fitted = cover;
        FitPicture(fitted, w, h, true);
        for (int y = 1; y < h - 1; ++y)
            for (int x = 1; x < w - 1; ++x)
                ASSERT_EQ(thumb.pixel(x, y), fitted.pixel(x, y)) << x << "," << y;
    }
    // A null cover gives a null thumbnail rather than a picture of the edge colour alone.
    EXPECT_TRUE(PictureThumbnail(QImage(), 77, 108, Qt::black).isNull());
}

TEST_F(PictureDownloadTest, WritesTheCoverAndBothBorderedThumbnails)
{
    // The saved cover keeps its source's size: the WebP served here is 225 by 350, and the local
    // service's JPEG is expected at 225 by 320.
    const QImage webpCover = testCover(225, 350);
    served = encode(webpCover, "webp");
    const struct {
        const char *what;
        QString url;
        QSize coverSize;
    } cases[] = {
        {"JPEG from the local service", coverUrl(animeId), QSize(225, 320)},
        {"WebP, upper-case suffix", serverUrl(QStringLiteral("/covers/../x/Cover%20Name.WEBP")), QSize(225, 350)},
        {"WebP with a path in its name", serverUrl(QStringLiteral("/a/..%2F..%2Fevil.webp")), QSize(225, 350)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no folder and no events. The file list below then proves the
        // download wrote exactly the three id-based names and none taken from the URL, such as
        // Cover Name or evil.
        QDir(folder).removeRecursively();
        recorder.events.clear();
        ASSERT_TRUE(pictures->DownloadPicture(folder, c.url, animeId));
        EXPECT_TRUE(recorder.events.isEmpty());

        const QString id = QString::number(animeId);
        EXPECT_EQ(filesIn(folder), (QStringList{id + ".jpg", id + "_AP3.jpg", id + "_NP.jpg"}));
        const TPictureFiles files = PictureFiles(folder, animeId);
        // Loaded with an explicit JPEG format, so a file saved in another format under a .jpg name
        // fails to load and the size checks catch it.
        const QImage cover(files.cover, "jpeg");
        const QImage small(files.small, "jpeg");
        const QImage large(files.large, "jpeg");
        EXPECT_EQ(cover.size(), c.coverSize);
        ASSERT_EQ(small.size(), QSize(77, 108));
        ASSERT_EQ(large.size(), QSize(175, 230));
        // JPEG keeps the edge line's brightness; its colour shares chroma with the inside.
        EXPECT_LE(edgeLumaDistance(small, QColor(75, 94, 123)), 30);
        EXPECT_LE(edgeLumaDistance(large, Qt::black), 30);

        // Inside the edge: the cover fitted with cropping.
        for (const auto &[thumb, w, h] : {std::tuple{small, 77, 108}, std::tuple{large, 175, 230}}) {
            // The expected inside is fitted from the saved cover rather than the source, so only
            // the thumbnail step is compared. The mean per-pixel channel difference must stay
            // below 6.
            QImage expected = cover;
            FitPicture(expected, w, h, true);
            EXPECT_LT(interiorDistance(thumb, expected), 6.0) << w;
        }
    }
    // The local service saw the client key and the maker's address.
    const auto logged = requestsTo(QStringLiteral("/images/"));
    // Three downloads ran but only the JPEG case used the local service, so it logged one image
    // request and the loopback server saw the two WebP ones.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].value("user_agent").toString(), QString::fromLatin1(ClientKey));
    EXPECT_EQ(logged[0].value("referer").toString(), svc.baseUrl().toString());
    ASSERT_EQ(seen.size(), 2);
    // The loopback server must see the same client key in its user-agent header.
    EXPECT_EQ(seen[0].header("user-agent"), QByteArray(ClientKey));
}

// Expected codes by stage. Code 1 covers nothing usable arriving: no entry, no listener, a
// non-HTTP scheme, or an answer over maxBytes. Code 2 covers bytes that do not decode: text, JPEG
// under a .webp suffix, truncated data, or a decode over maxImageBytes. Code 3 means the folder or
// cover cannot be written; 5 and 7 mean the small or large thumbnail cannot. Each case must return
// false and send exactly one event.
TEST_F(PictureDownloadTest, ErrorCodes)
{
    // A 60 by 90 JPEG, the picture the loopback cases serve.
    const QByteArray jpeg = encode(testCover(60, 90), "jpeg");
    const QString id = QString::number(animeId);
    enum Blocker { None, FolderIsFile, CoverIsFolder, SmallIsFolder, LargeIsFolder };
    const struct {
        const char *what;
        QString url;
        QByteArray serve;
        Blocker blocker;
        // Limit on the downloaded answer; 1 << 20 fits the test picture, while 100 does not.
        qint64 maxBytes;
        // Limit on the decoded image in bytes. The allocation case sets 60 × 90 × 4 − 1 = 21599,
        // one byte below a 60 by 90 picture at four bytes per pixel; 1 << 26 leaves normal
        // pictures room.
        qint64 maxImageBytes;
        int code;
    } cases[] = {
        {"not found", coverUrl(999999999), {}, None, 1 << 20, 1 << 26, 1},
        {"nothing listens", QStringLiteral("http://127.0.0.1:1/x.jpg"), {}, None, 1 << 20, 1 << 26, 1},
        {"not http", QStringLiteral("file:///etc/passwd"), {}, None, 1 << 20, 1 << 26, 1},
        {"answer over the cap", serverUrl(QStringLiteral("/c.jpg")), jpeg, None, 100, 1 << 26, 1},
        {"not a picture", svc.baseUrl().toString() + QStringLiteral("/ver"), {}, None, 1 << 20, 1 << 26, 2},
        {"JPEG named .webp", serverUrl(QStringLiteral("/c.webp")), jpeg, None, 1 << 20, 1 << 26, 2},
        {"truncated JPEG", serverUrl(QStringLiteral("/c.jpg")), jpeg.left(40), None, 1 << 20, 1 << 26, 2},
        {"over the allocation limit", serverUrl(QStringLiteral("/c.jpg")), jpeg, None, 1 << 20, 60 * 90 * 4 - 1, 2},
        {"folder is a file", coverUrl(animeId), {}, FolderIsFile, 1 << 20, 1 << 26, 3},
        {"cover name taken", coverUrl(animeId), {}, CoverIsFolder, 1 << 20, 1 << 26, 3},
        {"small thumbnail name taken", coverUrl(animeId), {}, SmallIsFolder, 1 << 20, 1 << 26, 5},
        {"large thumbnail name taken", coverUrl(animeId), {}, LargeIsFolder, 1 << 20, 1 << 26, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        // The FolderIsFile case leaves a file at the folder's path, which removeRecursively does
        // not delete.
        QFile::remove(folder);
        recorder.events.clear();
        served = c.serve;
        // Both limits are set in every case, so a small cap from one case never carries into the
        // next.
        pictures->maxBytes = c.maxBytes;
        pictures->maxImageBytes = c.maxImageBytes;
        // A folder with a file in it takes the name; the save cannot clear it.
        const QString taken = c.blocker == CoverIsFolder ? id + ".jpg"
            : c.blocker == SmallIsFolder                 ? id + "_AP3.jpg"
            : c.blocker == LargeIsFolder                 ? id + "_NP.jpg"
                                                         : QString();
        if (!taken.isEmpty()) {
            // mkpath makes the folder, the taken name and kept inside it, so the name becomes a
            // non-empty folder.
            ASSERT_TRUE(QDir().mkpath(folder + "/" + taken + "/kept"));
        }
        if (c.blocker == FolderIsFile) {
            // An empty file at the folder's path keeps the folder from being created; QFile closes
            // it at the end of the block.
            QFile f(folder);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }

        EXPECT_FALSE(pictures->DownloadPicture(folder, c.url, animeId));
        ASSERT_EQ(recorder.events.size(), 1);
        EXPECT_EQ(recorder.events[0], pictureError(c.code));
        EXPECT_FALSE(recorder.events[0].st1.isEmpty());
        // The blocking folder and its content must survive the failed save.
        if (!taken.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(folder + "/" + taken + "/kept"));
        }
    }
}

TEST_F(PictureDownloadTest, FailedSaveIsRetriedAfterRecovery)
{
    // Empty folders in the files' places, as a broken earlier run may leave.
    const TPictureFiles files = PictureFiles(folder, animeId);
    // Only the cover and large names are blocked. Unlike the non-empty folders in ErrorCodes,
    // these are expected to be replaced by files with no error event.
    for (const QString &path : {files.cover, files.large})
        ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_TRUE(pictures->DownloadPicture(folder, coverUrl(animeId), animeId));
    EXPECT_TRUE(recorder.events.isEmpty());
    for (const QString &path : {files.cover, files.small, files.large})
        EXPECT_TRUE(QFileInfo(path).isFile()) << path;
}

TEST_F(PictureDownloadTest, NothingToDoSendsNothing)
{
    // An empty URL or an id of 0 must return false with no event, no request to the local service
    // and no folder created.
    EXPECT_FALSE(pictures->DownloadPicture(folder, QString(), animeId));
    EXPECT_FALSE(pictures->DownloadPicture(folder, coverUrl(animeId), 0));
    EXPECT_TRUE(recorder.events.isEmpty());
    EXPECT_TRUE(svc.requests().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder));
}
