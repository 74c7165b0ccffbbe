/*
 * Backs the settings store with one static table of key descriptors, built from the key list
 * macro, which drives defaults, keyed access, loading and writing alike. Consecutive descriptors
 * sharing a section form the ranges that both LoadSettings and settingsText walk, so the file's
 * section and key order follows the table. LoadSettings reads the XML settings file, then the
 * secrets, then the list files, and sets any damaged file aside. SaveSettings writes the list
 * files, and on a full save the secrets and then the settings file built by settingsText. Lines of
 * the settings file end in CR LF.
 */
#include "core/Settings.h"

#include "core/LibraryXML2.h"
#include "platform/Autostart.h"
#include "platform/Dialogs.h"
#include "platform/FileUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringBuilder>

namespace kestrel {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Scrambled texts: each UTF-8 byte b becomes ((b + 1) mod 256) XOR kScrambleKey,
// stored as upper-case hex so that any byte survives the text file.
constexpr quint8 kScrambleKey = 0x5A;

// Example: "A" is byte 0x41, plus one gives 0x42, XOR 0x5A gives 0x18, stored as "18".
QString scramble(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    for (char &c : bytes)
        c = char(quint8(quint8(c) + 1) ^ kScrambleKey);
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString unscramble(const QString &stored)
{
    // A value of odd length or with a non-hex character loads as empty, so damaged text never
    // turns into stray bytes.
    if (stored.size() % 2 != 0)
        return {};
    for (const QChar c : stored) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f')))
            return {};
    }
    QByteArray bytes = QByteArray::fromHex(stored.toLatin1());
    for (char &c : bytes)
        c = char(quint8((quint8(c) ^ kScrambleKey) + 255));
    return QString::fromUtf8(bytes);
}

// Half-open index range [begin, end) into descriptors().
struct SectionRange {
    size_t begin;
    size_t end;
};

// Runs of keys sharing a section, in table order.
const std::vector<SectionRange> &sectionRanges()
{
    // Built once. A section whose keys are not adjacent in the table becomes two runs with the
    // same name, and settingsText then writes that section twice.
    static const std::vector<SectionRange> ranges = [] {
        std::vector<SectionRange> r;
        const auto &table = TSettings::descriptors();
        // Each pass consumes one whole run and jumps i to its end; an empty table gives no ranges.
        for (size_t i = 0; i < table.size();) {
            size_t end = i;
            while (end < table.size() && table[end].section == table[i].section)
                ++end;
            r.push_back({i, end});
            i = end;
        }
        return r;
    }();
    return ranges;
}

} // namespace

const std::vector<SettingDesc> &TSettings::descriptors()
{
    // Each entry stores a pointer to the member of the same name, and a default built through
    // setting_type, so the default always has the member's type.
    static const std::vector<SettingDesc> table = {
#define KESTREL_SETTINGS_DESC(section, key, kind, def)                                                                 \
    {QStringLiteral(#section), QStringLiteral(#key), SettingKind::kind, &TSettings::key,                               \
     QVariant::fromValue(setting_type::kind(def))},
        KESTREL_SETTINGS_KEYS(KESTREL_SETTINGS_DESC)
#undef KESTREL_SETTINGS_DESC
    };
    return table;
}

const SettingDesc *TSettings::descriptor(const QString &key)
{
    // Pointers into the static table stay valid because the table is never changed; if two entries
    // shared a key, the later one would win.
    static const QHash<QString, const SettingDesc *> byKey = [] {
        QHash<QString, const SettingDesc *> h;
        for (const SettingDesc &d : descriptors())
            h.insert(d.key, &d);
        return h;
    }();
    return byKey.value(key, nullptr);
}

const std::vector<SettingsListDesc> &TSettings::listFiles()
{
    static const std::vector<SettingsListDesc> table = {
#define KESTREL_SETTINGS_LIST_DESC(name, group) {QStringLiteral(#name), &TSettings::name, group},
        KESTREL_SETTINGS_LISTS(KESTREL_SETTINGS_LIST_DESC)
#undef KESTREL_SETTINGS_LIST_DESC
    };
    return table;
}

TSettings::TSettings(const QString &settingsDir) : m_dir(settingsDir)
{
    SetDefaults();
}

QString TSettings::settingsFilePath() const
{
    return QDir(m_dir).filePath(QString::fromLatin1(FileName));
}

QVariant TSettings::value(const QString &key) const
{
    const SettingDesc *d = descriptor(key);
    if (!d)
        return {};
    // Reads the member whose pointer type the variant holds and wraps it as a QVariant of that
    // type.
    return std::visit([this](auto member) { return QVariant::fromValue(this->*member); }, d->member);
}

bool TSettings::setValue(const QString &key, const QVariant &value)
{
    const SettingDesc *d = descriptor(key);
    if (!d)
        return false;
    return std::visit(
        [&](auto member) {
            using T = std::remove_reference_t<decltype(this->*member)>;
            // The value is converted on a copy, so a failed conversion, such as "abc" for an int
            // member, leaves the member as it was and returns false.
            if (!value.canConvert<T>())
                return false;
            QVariant converted = value;
            if (!converted.convert(QMetaType::fromType<T>()))
                return false;
            this->*member = converted.value<T>();
            return true;
        },
        d->member);
}

void TSettings::SetDefaults()
{
    // Defaults have the member's own type, so each of these setValue calls succeeds.
    for (const SettingDesc &d : descriptors())
        setValue(d.key, d.defaultValue);
    FreeSettingsLists();
    // Runs after the lists are cleared; the players list is the one list that does not start
    // empty.
    PlgRecognitionPlayers = DefaultRecognitionPlayers();
}

QStringList TSettings::DefaultRecognitionPlayers()
{
    return {QStringLiteral("24# MPV"), QStringLiteral("11# VLC (all versions)"),
            QStringLiteral("25# MPRIS (players on D-Bus)"), QStringLiteral("01# MPC (all versions)")};
}

void TSettings::FreeSettingsLists()
{
    for (const SettingsListDesc &l : listFiles())
        (this->*l.member).clear();
}

void TSettings::readSection(const TLibXML2 &xml, size_t begin, size_t end)
{
    const auto &table = descriptors();
    for (size_t i = begin; i < end; ++i) {
        const SettingDesc &d = table[i];
        switch (d.kind) {
        case SettingKind::Flag: {
            const QString v = xml.GetItem(d.key);
            // A missing or empty value keeps the default; otherwise only "1" is true, so "0" or
            // "yes" is false.
            this->*std::get<bool TSettings::*>(d.member) = v.isEmpty() ? d.defaultValue.toBool() : v == u'1';
            break;
        }
        case SettingKind::Int: this->*std::get<int TSettings::*>(d.member) = xml.GetItemInt(d.key); break;
        case SettingKind::IntNonZero: {
            const int n = xml.GetItemInt(d.key);
            // A stored 0 cannot survive: it is read back as the default.
            this->*std::get<int TSettings::*>(d.member) = n != 0 ? n : d.defaultValue.toInt();
            break;
        }
        case SettingKind::Int64: this->*std::get<qint64 TSettings::*>(d.member) = xml.GetItemInt64(d.key); break;
        case SettingKind::Text: this->*std::get<QString TSettings::*>(d.member) = xml.GetItem(d.key, true); break;
        case SettingKind::Scrambled:
        case SettingKind::Password:
            // Both kinds are unscrambled the same way; an empty or malformed value loads as empty.
            this->*std::get<QString TSettings::*>(d.member) = unscramble(xml.GetItem(d.key));
            break;
        }
    }
}

void TSettings::LoadSettings()
{
    const QString path = settingsFilePath();
    // Cleared on every load, so only the latest file decides whether full saves must leave it
    // alone.
    m_keepDamagedFile = false;
    bool damaged = false;
    TLibXML2 xml;
    const bool exists = QFileInfo::exists(path);
    if (exists) {
        QByteArray bytes;
        // On a read error Data stays empty, so the loop below finds no sections and every value
        // keeps what it had.
        if (platform::readFile(path, &bytes))
            xml.Data = platform::decodeText(bytes);
        else
            damaged = true;
    }
    // The first section of each name counts; a missing one keeps its values,
    // one without its closing tag (a truncated file) too. A file with none of
    // them is not a settings file.
    int sections = 0;
    for (const SectionRange &r : sectionRanges()) {
        xml.SetMainNode(descriptors()[r.begin].section);
        // Section absent: its keys keep their current values, the defaults on a first load.
        if (xml.Nodes == 0)
            continue;
        ++sections;
        // No closing tag counts as damage, and the section is skipped rather than partly read.
        if (xml.NodeLocsEnd.isEmpty()) {
            damaged = true;
            continue;
        }
        xml.LoadNode(1);
        readSection(xml, r.begin, r.end);
        xml.CloseNode();
    }
    // A missing file sets neither condition, so nothing is set aside and the defaults stay.
    if (damaged || (exists && sections == 0))
        keepAside(path);
    // Runs after the file values, so secrets can come from the keyring or be moved there from what
    // the file held.
    loadSecrets();

    for (const SettingsListDesc &l : listFiles()) {
        bool ok = false;
        QStringList lines = platform::readLines(QDir(m_dir).filePath(l.file), &ok);
        // A list file that cannot be read keeps the current list, for example the default players.
        if (ok)
            this->*l.member = std::move(lines);
    }

    // Set even when the file was damaged; onLoaded always runs last.
    m_loaded = true;
    if (onLoaded)
        onLoaded();
}

void TSettings::keepAside(const QString &path)
{
    const QString keptAs = platform::setAside(path, QStringLiteral(".bak"));
    // An empty path means the move failed; the flag then stops full saves from overwriting the
    // damaged file.
    if (keptAs.isEmpty())
        m_keepDamagedFile = true;
    else if (onSetAside)
        onSetAside(path, keptAs);
}

bool TSettings::writeSettingsFile(QString *error)
{
    if (!platform::writeFileAtomic(settingsFilePath(), platform::encodeText(settingsText()), error))
        return false;
    // Counts only writes that succeeded.
    ++m_fullSavesWritten;
    return true;
}

QString TSettings::settingsText() const
{
    QString text;
    text.reserve(16 * 1024);
    const auto &table = descriptors();
    for (const SectionRange &r : sectionRanges()) {
        const QString &section = table[r.begin].section;
        // Section tags are indented one space, keys three, each line ending in CR LF.
        text += QLatin1String(" <") % section % QLatin1Char('>') % kCrLf;
        for (size_t i = r.begin; i < r.end; ++i) {
            const SettingDesc &d = table[i];
            QString v;
            switch (d.kind) {
            case SettingKind::Flag:
                v = this->*std::get<bool TSettings::*>(d.member) ? QStringLiteral("1") : QStringLiteral("0");
                break;
            case SettingKind::Int:
            case SettingKind::IntNonZero: v = QString::number(this->*std::get<int TSettings::*>(d.member)); break;
            case SettingKind::Int64: v = QString::number(this->*std::get<qint64 TSettings::*>(d.member)); break;
            case SettingKind::Text:
                // A secret kept in the keyring is still written, as an empty element.
                if (m_secretsInKeyring && secretKeys().contains(d.key))
                    break;
                v = TLibXML2::Escape(this->*std::get<QString TSettings::*>(d.member));
                break;
            case SettingKind::Password:
                // Without SavePassword, or with the keyring in use, the element is empty and loads
                // back as an empty password.
                if (!Opt_System_SavePassword || m_secretsInKeyring)
                    break;
                [[fallthrough]];
            case SettingKind::Scrambled:
                if (m_secretsInKeyring && secretKeys().contains(d.key))
                    break;
                v = scramble(this->*std::get<QString TSettings::*>(d.member));
                break;
            }
            // Every key is written, even with an empty value.
            text += QLatin1String("   <") % d.key % QLatin1Char('>') % v % QLatin1String("</") % d.key
                % QLatin1Char('>') % kCrLf;
        }
        text += QLatin1String(" </") % section % QLatin1Char('>') % kCrLf;
    }
    return text;
}

bool TSettings::SaveSettings(bool partial, int group, bool forced)
{
    if (onSaveRequested)
        onSaveRequested(forced);
    // Comes after onSaveRequested, so listeners hear even of the saves skipped here; the skip
    // counts as success.
    if (Opt_System_SSDSafe && !forced)
        return true;

    QString firstError;
    // Only the first error is kept; an error without text becomes "unknown error".
    auto note = [&firstError](const QString &error) {
        if (firstError.isEmpty())
            firstError = error.isEmpty() ? QStringLiteral("unknown error") : error;
    };

    for (const SettingsListDesc &l : listFiles()) {
        // The group matters only on a partial save; a full save writes every list file.
        if (partial && l.group != group)
            continue;
        // One entry per line: a line break inside an entry becomes a space.
        QStringList lines = this->*l.member;
        // Works on a copy, so the member keeps its line breaks in memory.
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).contains(u'\r') || lines.at(i).contains(u'\n')) {
                lines[i].replace(u'\r', u' ');
                lines[i].replace(u'\n', u' ');
            }
        }
        QString error;
        if (!platform::writeLines(QDir(m_dir).filePath(l.file), lines, &error))
            note(error);
    }

    if (!partial) {
        QString error;
        // Must come before writeSettingsFile, because settingsText decides from m_secretsInKeyring
        // whether secrets go into the file.
        storeSecrets();
        // A damaged file that could not be set aside is never overwritten; this is reported as a
        // failure.
        if (m_keepDamagedFile)
            note(QStringLiteral("%1 is damaged and could not be kept aside; it was left as it is.")
                     .arg(QString::fromLatin1(FileName)));
        else if (!writeSettingsFile(&error))
            note(error);
    }

    if (firstError.isEmpty())
        return true;
    // Every failure of this save is reported once, naming the first error.
    reportError(QStringLiteral("Failed to save settings: ") + firstError);
    return false;
}

void TSettings::reportError(const QString &text) const
{
    if (onError)
        onError(text);
    else
        qWarning().noquote() << text;
}

bool TSettings::UpdateAutorun(const QString &exePath)
{
    QString error;
    // Called with the flag's current value, so the entry is written when it is on and removed when
    // it is off.
    if (platform::setAutostart(Opt_System_StartUpWindows, exePath, &error))
        return true;
    reportError(QStringLiteral("Error setting autorun: ") + error);
    return false;
}

} // namespace kestrel
