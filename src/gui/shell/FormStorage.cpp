/*
 * Keeps string key/value pairs in a sorted map and writes them to an XML file, one element per key
 * under Configuration/Software/Kestrel2. Reading matches each element with a regular expression
 * over the node's text. load clears the map before reading, so a failed load leaves it empty, and
 * save writes out the whole map. Flags are stored as the strings TRUE and FALSE, and the window
 * placement uses five fixed keys.
 */
#include "gui/shell/FormStorage.h"

#include "core/LibraryXML2.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

namespace kestrel {

namespace {
const QString kRoot = QStringLiteral("Configuration");
const QString kPath = QStringLiteral("Kestrel2");
// Element names carry the property names as they are ("Filters.Checked").
bool validKey(const QString &key)
{
    // Same name pattern as the line pattern in load, so every key setValue accepts can be read
    // back; keys that do not match are dropped without notice.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
    return re.match(key).hasMatch();
}
} // namespace

TFormStorage::TFormStorage(QString fileName) : m_fileName(std::move(fileName)) {}

bool TFormStorage::load()
{
    m_values.clear();
    TLibXML2 xml(m_fileName);
    xml.SetMainNode(kPath);
    if (!xml.LoadNode(1))
        return false;
    // Children are one per line: "    <Key>value</Key>".
    static const QRegularExpression line(QStringLiteral("<([A-Za-z_][A-Za-z0-9_.]*)>(.*)</\\1>"));
    auto it = line.globalMatch(xml.NodeData);
    while (it.hasNext()) {
        const auto m = it.next();
        // A key that appears twice keeps its last value, because insert replaces.
        m_values.insert(m.captured(1), TLibXML2::UnEscape(m.captured(2)));
    }
    return true;
}

bool TFormStorage::save(QString *error) const
{
    TLibXML2 xml;
    xml.WNew();
    xml.WOpenNode(kRoot);
    xml.WAddData(QStringLiteral("  <Software>"));
    xml.WOpenSubNode(kPath);
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        xml.WAddChild(it.key(), it.value(), true, false);
    xml.WCloseSubNode(kPath);
    xml.WAddData(QStringLiteral("  </Software>"));
    xml.WCloseNode(kRoot);
    return xml.WSave(m_fileName, QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), QStringConverter::Utf8,
                     error);
}

QString TFormStorage::value(const QString &key, const QString &fallback) const
{
    return m_values.value(key, fallback);
}

void TFormStorage::setValue(const QString &key, const QString &value)
{
    if (validKey(key))
        m_values.insert(key, QString(value).remove(QLatin1Char('\r')).replace(QLatin1Char('\n'), QLatin1Char(' ')));
}

bool TFormStorage::flag(const QString &key, bool fallback) const
{
    const QString v = m_values.value(key);
    // A missing or empty value gives the fallback; any other text except TRUE in any case reads as
    // false, so "yes" is false.
    if (v.isEmpty())
        return fallback;
    return v.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

void TFormStorage::setFlag(const QString &key, bool value)
{
    setValue(key, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

void TFormStorage::storePlacement(const QWidget &window)
{
    // For a maximized or minimized window, normalGeometry is the rectangle it goes back to, so
    // that rectangle is stored instead of the full screen or the icon.
    const QRect g = window.isMaximized() || window.isMinimized() ? window.normalGeometry() : window.geometry();
    setValue(QStringLiteral("TMalMain_Left"), QString::number(g.x()));
    setValue(QStringLiteral("TMalMain_Top"), QString::number(g.y()));
    setValue(QStringLiteral("TMalMain_Width"), QString::number(g.width()));
    setValue(QStringLiteral("TMalMain_Height"), QString::number(g.height()));
    setFlag(QStringLiteral("TMalMain_Maximized"), window.isMaximized());
}

bool TFormStorage::restorePlacement(QWidget &window) const
{
    // All four values must parse as integers and the size must be positive; otherwise the window
    // is left unchanged and false is returned.
    bool ok[4] = {};
    const QRect g(
        value(QStringLiteral("TMalMain_Left")).toInt(&ok[0]), value(QStringLiteral("TMalMain_Top")).toInt(&ok[1]),
        value(QStringLiteral("TMalMain_Width")).toInt(&ok[2]), value(QStringLiteral("TMalMain_Height")).toInt(&ok[3]));
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || g.width() <= 0 || g.height() <= 0)
        return false;
    QRect target = g;
    // The size is raised to the window's minimum: a stored 300x100 with a minimum of 523x200
    // becomes 523x200.
    target.setSize(g.size().expandedTo(window.minimumSize()));
    // A window stored on a screen that is gone comes back on the primary one.
    bool visible = false;
    for (const QScreen *s : QGuiApplication::screens())
        visible = visible || s->availableGeometry().intersects(target);
    if (!visible)
        if (const QScreen *s = QGuiApplication::primaryScreen())
            target.moveCenter(s->availableGeometry().center());
    window.setGeometry(target);
    // The geometry is set first, and the maximized flag is then added to the current state flags.
    if (flag(QStringLiteral("TMalMain_Maximized"), false))
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return true;
}

} // namespace kestrel
