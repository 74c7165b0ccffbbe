#pragma once
// The wrong-recognition report: file name, anime id and episode, posted to
// the maker's web service.
#include <QByteArray>
#include <QString>

namespace kestrel {

class THttpClient;
struct TEndpoints;

inline constexpr int ReportTimeoutMs = 15000;

// "addline=" + the form-encoded single-byte text "id,episode,file".
QByteArray WrongRecognitionBody(const QString &fileName, const QString &animeId, const QString &episode);

// Posts the report and ignores the answer. Returns the message to show:
// empty when sent, "Please fill in all the details" when a field is empty,
// the failure otherwise. The client's timeout is capped at timeoutMs.
QString SendWrongRecognitionReport(THttpClient &client, const TEndpoints &endpoints, const QString &fileName,
                                   const QString &animeId, const QString &episode, int timeoutMs = ReportTimeoutMs);

} // namespace kestrel
