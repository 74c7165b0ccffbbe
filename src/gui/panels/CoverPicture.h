#pragma once
// The detail panels' cover: the small picture from the pictures folder, or
// "Loading..." while it downloads after the current event, or "No picture".
#include <QLabel>
#include <QObject>
#include <functional>

namespace kestrel {

class TCoverPicture {
public:
    QLabel *image = nullptr;
    QLabel *loading = nullptr;
    QString folder;
    // Blocking download of the cover into the folder.
    std::function<bool(const QString &folder, const QString &url, int id)> download;
    // The panel still shows this id (checked after the download).
    std::function<bool(int id)> stillShown;

    // context: the object whose life bounds the deferred download.
    void show(QObject *context, int id, const QString &url, bool fetch);
    bool missing() const { return m_missing; }

private:
    bool m_missing = false;
    int m_fetch = 0; // the id whose download is queued
};

} // namespace kestrel
