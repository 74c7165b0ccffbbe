/*
 * Builds a form-encoded report of a file name with an anime id and episode, posts it to the
 * maker's service and turns the outcome into a message to show.
 */
#include "lists/RecognitionReport.h"

#include "core/Endpoints.h"
#include "service/HttpClient.h"

#include <QUrl>
#include <algorithm>

namespace kestrel {

QByteArray WrongRecognitionBody(const QString &fileName, const QString &animeId, const QString &episode)
{
    const QString line = animeId + u',' + episode + u',' + fileName;
    // toLatin1 is lossy outside Latin-1, and percent-encoding escapes commas too. With the spaces
    // turned into "+" below, "12,3,My File.mkv" becomes "12%2C3%2CMy+File.mkv".
    QByteArray encoded = line.toLatin1().toPercentEncoding();
    encoded.replace("%20", "+");
    return "addline=" + encoded;
}

QString SendWrongRecognitionReport(THttpClient &client, const TEndpoints &endpoints, const QString &fileName,
                                   const QString &animeId, const QString &episode, int timeoutMs)
{
    if (fileName.isEmpty() || animeId.isEmpty() || episode.isEmpty())
        return QStringLiteral("Please fill in all the details");
    if (!endpoints.makerConfigured())
        return TEndpoints::makerNotConfigured(QStringLiteral("Report"));
    THttpRequest request;
    request.method = "POST";
    request.url = endpoints.maker(QStringLiteral("/Kestrel/rec.php"));
    request.contentType = "application/x-www-form-urlencoded";
    request.headers.append({QByteArray("User-Agent"), QByteArray(ClientKey)});
    request.headers.append({QByteArray("Referer"), endpoints.makerUrl.toUtf8()});
    request.body = WrongRecognitionBody(fileName, animeId, episode);
    const int saved = client.timeoutMs;
    // A client timeout of 30000 with timeoutMs 15000 gives 15000, one of 5000 stays 5000, and 0 or
    // less gives 15000; the old value is put back after the call.
    client.timeoutMs = std::min(saved > 0 ? saved : timeoutMs, timeoutMs);
    const THttpResponse answer = client.send(request);
    client.timeoutMs = saved;
    // Only a status of 0 yields the client's error text; any HTTP status, even an error one,
    // counts as sent.
    return answer.status == 0 ? answer.error : QString();
}

} // namespace kestrel
