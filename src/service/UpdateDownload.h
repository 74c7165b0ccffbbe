#pragma once
// The installer download: the address from the version file, verified HTTPS
// only, with a size cap, into the shared data folder. When it is done the
// user is asked, the download's folder is opened (no installer is run on this
// platform) and the core shuts down.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QNetworkAccessManager;
#include <QNetworkReply>
class QSaveFile;

namespace kestrel {

class IShell;
class TSettings;

// The file name for a download address: its last path part when that is a
// plain name, else "Installer.exe".
QString InstallerFileName(const QUrl &url);

class TUpdateDownload : public QObject {
    Q_OBJECT
public:
    TUpdateDownload(const TSettings &settings, IShell &shell, QObject *parent = nullptr);
    ~TUpdateDownload() override;

    // False while a download runs, and when refused at once (the address is
    // not https, or the file cannot be created; the reason in lastError()).
    bool StartUpdateDownload(const QString &url, const QString &folder);
    void cancel();
    bool running() const { return m_reply != nullptr; }
    QString lastError() const { return m_error; }
    QString filePath() const { return m_path; }

    // Asks the user, opens the folder with the download, then shuts down.
    void RunInstaller();

    qint64 maxBytes = 256 * 1024 * 1024;
    int timeoutMs = 30000;
    // The core shutdown.
    std::function<void()> shutdown;

signals:
    void progress(qint64 received, qint64 total);
    // After the download; on success RunInstaller follows.
    void finished(bool ok, const QString &error);

private:
    void onReadyRead();
    void onFinished();
    void abortWith(const QString &error);

    const TSettings &m_settings;
    IShell &m_shell;
    QNetworkAccessManager *m_nam;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    QString m_folder;
    QString m_path;
    QString m_error;
    qint64 m_received = 0;
};

} // namespace kestrel
