#pragma once
// The theme editor: compose a theme's pictures, sounds, window type and the
// places and fonts of the main window's elements on a live design surface
// (drag to move, Shift-drag to size the main and schedule areas), then write
// it as a theme file into the themes folder.
#include "themes/ThemeFile.h"
#include "themes/ThemeValues.h"

#include <QLabel>
#include <QMap>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;

namespace kestrel {

class TThemeManager;
namespace platform {
class IDialogs;
}

namespace gui {

// One element of the design surface, named by its bounds item.
class TDesignElement : public QLabel {
    Q_OBJECT
public:
    enum Sizing { Fixed, HeightOnly, WidthAndHeight };
    TDesignElement(const QString &item, const QString &caption, Sizing sizing, QWidget *surface);
    QString item;
    Sizing sizing;
    bool isLabel = false;
    TThemeFont themeFont;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool inReposition = false;
    QPoint oldPos;
    QSize oldSize;
};

class TMalThemes : public QWidget {
    Q_OBJECT
public:
    TMalThemes(TThemeManager &themes, platform::IDialogs &dialogs, QString author, QWidget *parent = nullptr);

    void RefreshThemes();
    bool LoadDesignTheme(const QString &name);
    // Writes the theme; false (after saying why) when it could not.
    bool BuildThemeFile();
    void BatchRebuild();

    TDesignElement *element(const QString &item) const { return m_elements.value(item); }
    void setPicture(const QString &item, const QByteArray &png);
    QLineEdit *nameBox() const { return m_name; }

private:
    QWidget *buildSurface();
    QWidget *buildControls();
    void showButtonPictures();

    TThemeManager &m_themes;
    platform::IDialogs &m_dialogs;
    QString m_author;
    TThemeDoc m_doc; // pictures and the values the editor does not show
    QWidget *m_surface = nullptr;
    QMap<QString, TDesignElement *> m_elements;
    TDesignElement *m_corner = nullptr;
    QLineEdit *m_name = nullptr, *m_version = nullptr, *m_comments = nullptr;
    QButtonGroup *m_type = nullptr;
    QMap<QString, QCheckBox *> m_flags;
    QSlider *m_alpha = nullptr;
    int m_keyColor = 8421504;
    QComboBox *m_pictureItem = nullptr;
    QMap<QString, QLineEdit *> m_sounds;
    QListWidget *ThemesList = nullptr;
    QPushButton *m_build = nullptr;
    std::unique_ptr<QTemporaryDir> m_soundDir;
};

} // namespace gui
} // namespace kestrel
