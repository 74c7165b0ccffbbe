/*
 * Downloads an update installer over HTTPS, or plain HTTP to a loopback address, into a folder
 * with a cap on its size, then hands over to the user and the shutdown callback.
 * StartUpdateDownload checks the address, opens a QSaveFile and starts the request; reply signals
 * drive onReadyRead, which counts and writes each chunk, and onFinished, which settles the error,
 * commits or discards the file and emits finished. abortWith records the first error and aborts,
 * so that path still ends in onFinished. A set m_reply marks a running download, and cancel and
 * the destructor drop it silently.
 */
#include "service/UpdateDownload.h"
#include "platform/Guard.h"

#include "core/Shell.h"
#include "platform/Opener.h"
#include "service/HttpClient.h"
#include "service/Proxy.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <exception>

namespace kestrel {

QString InstallerFileName(const QUrl &url)
{
    // A leading letter or digit and at most 100 characters of letters, digits, dot, underscore and
    // hyphen; a name with a leading dot or a blank gives "Installer.exe".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,99}$"));
    const QString name = url.fileName();
    return plain.match(name).hasMatch() ? name : QStringLiteral("Installer.exe");
}

TUpdateDownload::TUpdateDownload(const TSettings &settings, IShell &shell, QObject *parent)
    : QObject(parent), m_settings(settings), m_shell(shell), m_nam(new QNetworkAccessManager(this))
{
    // Redirects are followed only to the same scheme, host and port, so the scheme check in
    // StartUpdateDownload also holds for the final address.
    m_nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

TUpdateDownload::~TUpdateDownload()
{
    // Aborts a running reply and discards the partial file; no finished signal is emitted.
    cancel();
}

bool TUpdateDownload::StartUpdateDownload(const QString &url, const QString &folder)
{
    // Only one download at a time.
    if (m_reply)
        return false;
    m_error.clear();
    m_received = 0;
    const QUrl address(url);
    // Plain http only to this computer, for tests and the demo.
    if (!address.isValid()
        || !(address.scheme() == QLatin1String("https")
             || (address.scheme() == QLatin1String("http") && IsLoopbackUrl(address)))) {
        m_error = QStringLiteral("Refused to download the update from %1: not a secure address").arg(url);
        return false;
    }
    m_folder = folder;
    // The name comes from the address, so the same folder and address replace the earlier file on
    // commit.
    m_path = QDir(folder).filePath(InstallerFileName(address));
    QDir().mkpath(folder);
    // QSaveFile writes to a temporary file; the target appears only when commit() succeeds in
    // onFinished.
    m_file = std::make_unique<QSaveFile>(m_path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        m_error = m_file->errorString();
        m_file.reset();
        return false;
    }

    QNetworkRequest req = NetworkRequest(address, timeoutMs);
    req.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Kestrel"));
    ApplyProxySettings(*m_nam, m_settings);
    m_reply = m_nam->get(req);
    // Refuses early on a declared Content-Length above maxBytes; onReadyRead still counts the real
    // bytes, since the header can be missing.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, guard("UpdateDownload metaDataChanged", [this] {
                const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
                if (length.isValid() && length.toLongLong() > maxBytes)
                    abortWith(QStringLiteral("The download is larger than %1 bytes").arg(maxBytes));
            }));
    connect(m_reply, &QNetworkReply::readyRead, this, guard("UpdateDownload readyRead", [this] { onReadyRead(); }));
    // Forwarded as it is; total is -1 while the size is unknown.
    connect(m_reply, &QNetworkReply::downloadProgress, this, &TUpdateDownload::progress);
    connect(m_reply, &QNetworkReply::finished, this, guard("UpdateDownload finished", [this] { onFinished(); }));
    return true;
}

void TUpdateDownload::abortWith(const QString &error)
{
    // The first error is kept; abort() then leads to finished, so onFinished reports it and
    // discards the file.
    if (m_error.isEmpty())
        m_error = error;
    if (m_reply)
        m_reply->abort();
}

void TUpdateDownload::onReadyRead()
{
    // After an error the rest of the data is dropped.
    if (!m_reply || !m_error.isEmpty())
        return;
    const QByteArray chunk = m_reply->readAll();
    m_received += chunk.size();
    // Counted before writing, so the chunk that crosses the cap (268435456 bytes by default) is
    // never written.
    if (m_received > maxBytes)
        return abortWith(QStringLiteral("The download is larger than %1 bytes").arg(maxBytes));
    if (m_file->write(chunk) != chunk.size())
        abortWith(m_file->errorString());
}

void TUpdateDownload::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // Drains bytes that came with the finished signal while m_reply is still set, as onReadyRead
    // needs it.
    onReadyRead();
    m_reply = nullptr;
    // Disconnected so no late signal reaches these handlers; deleteLater keeps the reply readable
    // for the rest of this call.
    disconnect(reply, nullptr, this, nullptr);
    reply->deleteLater();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A network error under status 200, or no status at all, uses the reply's error text; any
    // other status gives e.g. "The server answered 404 Not Found".
    if (m_error.isEmpty() && reply->error() != QNetworkReply::NoError && status.toInt() == 200)
        m_error = reply->errorString();
    else if (m_error.isEmpty() && !status.isValid())
        m_error = reply->errorString();
    else if (m_error.isEmpty() && status.toInt() != 200)
        m_error = QStringLiteral("The server answered %1 %2")
                      .arg(status.toInt())
                      .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    // commit() moves the temporary file into place; only then is the download a success.
    if (m_error.isEmpty() && !m_file->commit())
        m_error = m_file->errorString();
    if (!m_error.isEmpty()) {
        m_file->cancelWriting();
        m_file.reset();
        emit finished(false, m_error);
        return;
    }
    m_file.reset();
    // Listeners hear of success before RunInstaller asks the user and shuts down.
    emit finished(true, QString());
    try {
        RunInstaller();
    } catch (const std::exception &e) {
        m_shell.message(QString::fromLocal8Bit(e.what()), platform::MsgKind::Error);
    }
}

void TUpdateDownload::cancel()
{
    if (QNetworkReply *reply = m_reply) {
        // Cleared and disconnected before abort(), so the finished signal that abort() emits never
        // reaches onFinished.
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
}

void TUpdateDownload::RunInstaller()
{
    const QString text = QStringLiteral("The new version of Kestrel was saved as\n%1\n\n"
                                        "Kestrel closes now so that you can install it. Open the folder?")
                             .arg(QDir::toNativeSeparators(m_path));
    // The folder is opened only on Yes; a failed open shows an error.
    if (m_shell.message(text, platform::MsgKind::Confirmation, platform::MsgButtons::YesNo) == platform::MsgResult::Yes
        && !m_shell.openUrl(QUrl::fromLocalFile(m_folder)))
        m_shell.message(QStringLiteral("ShellExecute failed: could not open %1").arg(m_folder),
                        platform::MsgKind::Error);
    // Shutdown follows whatever the answer, when a callback is set.
    if (shutdown)
        shutdown();
}

} // namespace kestrel
