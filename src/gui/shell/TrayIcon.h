#pragma once
// The program's icon in the desktop's tray: its hint, its menu, its balloons
// and its clicks.
#include "notify/Notice.h"

#include <QObject>
#include <QString>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace kestrel {

using TrayBalloonRequest = TNotice;

class TTrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TTrayIcon(QObject *parent = nullptr);
    ~TTrayIcon() override;

    // Creates the icon with its menu and shows it.
    void show(QMenu *menu);
    void remove();
    bool exists() const { return bool(m_icon); }
    // Shown, and the desktop has a tray to show it in.
    bool available() const;
    void setHint(const QString &hint);
    // One of the TrayImage pictures; other numbers are ignored.
    void setImage(int index);
    int image() const { return m_image; }
    // False when the desktop shows no balloons.
    bool showBalloon(const TrayBalloonRequest &request);
    QSystemTrayIcon *icon() const { return m_icon.get(); }

signals:
    void clicked();
    void middleClicked();
    void balloonClicked();

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    int m_image = 0;
};

} // namespace kestrel
