#include "foundation/Register.h"

#include <QStringDecoder>

#include "foundation/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

struct StoreConfig {
    QString machineDir;
    QString userDir;
    std::function<void(const QString&)> reporter;
    std::function<bool(const QString&)> writable;
};

StoreConfig& config() {
    static StoreConfig c;
    return c;
}

// Whether this user may write an existing settings file.
bool fileWritable(const QString& path) {
    return config().writable ? config().writable(path) : QFileInfo(path).isWritable();
}

QString defaultMachineDir() {
    // QSettings keeps the system-wide INI files in the first XDG config dir.
    QSettings probe(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("KRM"), QStringLiteral("probe"));
    return QFileInfo(probe.fileName()).absoluteDir().absolutePath().section(QLatin1Char('/'), 0, -2);
}

QString defaultUserDir() {
    QSettings probe(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("KRM"), QStringLiteral("probe"));
    return QFileInfo(probe.fileName()).absoluteDir().absolutePath().section(QLatin1Char('/'), 0, -2);
}

// "Software\Vendor\App\Sub\Key" -> file "Vendor/App.ini", group "Sub/Key".
// Returns false for paths that do not name an application key or that try to
// step outside the store with "." or "..".
bool splitKeyPath(const QString& keyPath, QString* fileRel, QString* group) {
    QStringList parts;
    for (const QString& p : keyPath.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts)) {
        if (p == QLatin1String(".") || p == QLatin1String(".."))
            return false;
        parts << p;
    }
    if (parts.size() < 3 || parts[0].compare(QLatin1String("Software"), Qt::CaseInsensitive) != 0)
        return false;
    *fileRel = parts[1] + QLatin1Char('/') + parts[2] + QStringLiteral(".ini");
    *group = parts.mid(3).join(QLatin1Char('/'));
    return true;
}

// QSettings treats '/' and '\' in a key as group separators; registry value names may
// hold them. Escape them (and the escape character) so a name survives unchanged.
QString escapeName(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("%");  // the unnamed default value; '%' alone never results from escaping
    QString out;
    out.reserve(name.size() + 8);
    for (QChar c : name) {
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%25");
        else if (c == QLatin1Char('/'))
            out += QStringLiteral("%2F");
        else if (c == QLatin1Char('\\'))
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}


// ---- Text values ---------------------------------------------------------------------
// Callers hand string values over as bytes in the mode's code page (GB in China mode,
// Big5 in Taiwan mode). The file keeps them as readable text: the bytes are decoded and
// QSettings writes the characters as UTF-8. Bytes that do not decode and encode back
// unchanged are kept as a binary value, so nothing is ever lost.
//
// Files written before kept every byte as one Latin-1 character. Such a value has no
// character above U+00FF; when its bytes form a clean code-page text it is read as those
// bytes, otherwise as text (a value of Latin-1 symbols such as "°" or "×").

QString decodeModeText(QByteArrayView bytes) {
    return CodePage::isChinaMode() ? CodePage::decodeGb(bytes) : CodePage::decodeBig5(bytes);
}

QByteArray encodeModeText(QStringView text) {
    return CodePage::isChinaMode() ? CodePage::encodeGb(text) : CodePage::encodeBig5(text);
}

bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The text form of `bytes`, or an invalid QVariant when they are not a clean text of
// the mode's code page.
QVariant storedText(const QByteArray& bytes) {
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    const QString text = decodeModeText(bytes);
    if (encodeModeText(text) != bytes)
        return {};
    return text;
}

QByteArray bytesOfStoredValue(const QVariant& v) {
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    const QString text = v.toString();
    bool latin1Only = true;
    bool high = false;
    for (const QChar c : text) {
        if (c.unicode() > 0xFF) {
            latin1Only = false;
            break;
        }
        high = high || c.unicode() >= 0x80;
    }
    if (latin1Only) {
        QByteArray bytes = text.toLatin1();
        if (!high || storedText(bytes).isValid())
            return bytes;  // ASCII, or a value in the earlier byte-per-character form
    }
    return encodeModeText(text);
}

} // namespace

void C_REGISTER::setStoreRoots(const QString& machineDir, const QString& userDir) {
    config().machineDir = machineDir;
    config().userDir = userDir;
}

void C_REGISTER::setStoreDir(const QString& dir) { setStoreRoots(dir, dir); }

QString C_REGISTER::machineDir() {
    if (config().machineDir.isEmpty())
        config().machineDir = defaultMachineDir();
    return config().machineDir;
}

QString C_REGISTER::userDir() {
    if (config().userDir.isEmpty())
        config().userDir = defaultUserDir();
    return config().userDir;
}

void C_REGISTER::setErrorReporter(std::function<void(const QString&)> reporter) {
    config().reporter = std::move(reporter);
}

C_REGISTER::C_REGISTER(const QString& keyPath, Root root, bool readOnly) : m_readOnly(readOnly) {
    m_buffer.reserve(1000);
    QString fileRel;
    if (splitKeyPath(keyPath, &fileRel, &m_group)) {
        const QString first = root == Root::LocalMachine ? machineDir() : userDir();
        const QString fallback = userDir();
        if (tryOpen(first + QLatin1Char('/') + fileRel, !readOnly)) {
            m_openedRoot = root;
            // A machine-wide file this user cannot write sends the user's writes to the
            // per-user file: reads must see them there first.
            const QString machineFile = first + QLatin1Char('/') + fileRel;
            const QString userFile = fallback + QLatin1Char('/') + fileRel;
            if (readOnly && root == Root::LocalMachine && QDir::cleanPath(first) != QDir::cleanPath(fallback) &&
                QFileInfo(userFile).isFile() && !fileWritable(machineFile)) {
                m_userSettings = std::make_unique<QSettings>(userFile, QSettings::IniFormat);
                if (m_userSettings->status() != QSettings::NoError)
                    m_userSettings.reset();
                else if (!m_group.isEmpty())
                    m_userSettings->beginGroup(m_group);
            }
        } else if (QDir::cleanPath(first) != QDir::cleanPath(fallback) &&
                   tryOpen(fallback + QLatin1Char('/') + fileRel, !readOnly)) {
            m_openedRoot = Root::CurrentUser;
        }
    }
    // A read-only open of a key that does not exist is an ordinary miss; only a key
    // that could not be created is an error worth telling the user about.
    if (!m_opened && !readOnly) {
        const QString text = QString::fromLatin1(openErrorText());
        if (config().reporter)
            config().reporter(text);
        else
            qWarning("%s (%s)", openErrorText(), qPrintable(keyPath));
    }
}

C_REGISTER::~C_REGISTER() {
    if (m_settings && m_opened && !m_readOnly)
        m_settings->sync();
}

bool C_REGISTER::tryOpen(const QString& filePath, bool create) {
    const QFileInfo info(filePath);
    if (create) {
        if (!QDir().mkpath(info.absolutePath()))
            return false;
        if (info.exists() && !fileWritable(filePath))
            return false;
        if (!info.exists()) {
            QFile f(filePath);
            if (!f.open(QIODevice::WriteOnly))
                return false;
        }
    } else if (!info.isFile()) {
        return false;
    }
    auto settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    if (settings->status() != QSettings::NoError)
        return false;
    if (!m_group.isEmpty())
        settings->beginGroup(m_group);
    if (!create && !m_group.isEmpty() && settings->allKeys().isEmpty() && settings->childGroups().isEmpty())
        return false;  // the subkey does not exist
    m_settings = std::move(settings);
    m_opened = true;
    return true;
}

QString C_REGISTER::fullName(const QString& name) const { return escapeName(name); }

QVariant C_REGISTER::lookup(const QString& name) const {
    if (!m_opened)
        return {};
    const QString key = fullName(name);
    if (m_userSettings && m_userSettings->contains(key))
        return m_userSettings->value(key);
    return m_settings->value(key);
}

void C_REGISTER::setWritableCheck(std::function<bool(const QString&)> check) {
    config().writable = std::move(check);
}

bool C_REGISTER::commit() {
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

int C_REGISTER::valueSize(const QString& name) const {
    if (!m_opened)
        return 0;
    const QVariant v = lookup(name);
    if (!v.isValid())
        return 0;
    if (v.typeId() == QMetaType::QByteArray)
        return int(v.toByteArray().size());
    return int(bytesOfStoredValue(v).size()) + 1;
}

QByteArray C_REGISTER::readStringBytes(const QString& name) const {
    if (!m_opened)
        return {};
    const QVariant v = lookup(name);
    if (!v.isValid())
        return {};
    QByteArray bytes = bytesOfStoredValue(v);
    // A stored string ends at its first zero, as a registry string does.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

const char* C_REGISTER::readString(const QString& name) {
    const QByteArray bytes = readStringBytes(name);
    if (bytes.isNull())
        return nullptr;
    m_buffer.fill('\0', bytes.size() + 1);
    std::memcpy(m_buffer.data(), bytes.constData(), size_t(bytes.size()));
    return m_buffer.constData();
}

bool C_REGISTER::readBytes(const QString& name, void* buffer, int* length) const {
    if (!length)
        return false;
    const QVariant v = lookup(name);
    if (!v.isValid()) {
        *length = 0;
        return false;
    }
    const QByteArray bytes = bytesOfStoredValue(v);
    if (!buffer || *length < bytes.size())
        return false;
    if (!bytes.isEmpty())
        std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    *length = int(bytes.size());
    return true;
}

QByteArray C_REGISTER::readBytes(const QString& name) const {
    if (!m_opened)
        return {};
    const QVariant v = lookup(name);
    if (!v.isValid())
        return {};
    return bytesOfStoredValue(v);
}

bool C_REGISTER::writeString(const QString& name, const QByteArray& text) {
    if (!m_opened || m_readOnly)
        return false;
    QByteArray bytes = text;
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    const QVariant stored = storedText(bytes);
    m_settings->setValue(fullName(name), stored.isValid() ? stored : QVariant(bytes));
    return commit();
}

bool C_REGISTER::writeString(const QString& name, const char* text) {
    return writeString(name, QByteArray(text ? text : ""));
}

bool C_REGISTER::writeText(const QString& name, const QString& text) {
    if (!m_opened || m_readOnly)
        return false;
    QString value = text;
    const qsizetype zero = value.indexOf(QChar(0));
    if (zero >= 0)
        value.truncate(zero);
    m_settings->setValue(fullName(name), value);
    return commit();
}

QString C_REGISTER::readText(const QString& name) const {
    if (!m_opened)
        return {};
    const QVariant v = lookup(name);
    if (!v.isValid())
        return {};
    QString text;
    if (v.typeId() == QMetaType::QByteArray) {
        // Bytes that were no clean code-page text: UTF-8 when they are, else the mode's
        // code page as far as it goes.
        const QByteArray bytes = v.toByteArray();
        auto utf8 = QStringDecoder(QStringDecoder::Utf8);
        text = utf8(bytes);
        if (utf8.hasError())
            text = decodeModeText(bytes);
    } else {
        text = v.toString();
        // Earlier versions handed these texts over as UTF-8 bytes, which were kept as
        // code-page characters: where the code-page bytes are UTF-8, they are taken so.
        const bool wide = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0xFF; });
        if (wide) {
            const QByteArray bytes = encodeModeText(text);
            auto utf8 = QStringDecoder(QStringDecoder::Utf8);
            const QString decoded = utf8(bytes);
            if (!utf8.hasError() && decodeModeText(bytes) == text)
                text = decoded;
        }
    }
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

bool C_REGISTER::writeBytes(const QString& name, const void* data, int length) {
    if (!m_opened || m_readOnly || length < 0 || (length > 0 && !data))
        return false;
    m_settings->setValue(fullName(name), QByteArray(static_cast<const char*>(data), length));
    return commit();
}

bool C_REGISTER::deleteSubKey(const QString& name) {
    if (!m_opened || m_readOnly || name.isEmpty())
        return false;
    QString sub = name;
    sub.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = sub.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(QLatin1String("..")) || parts.contains(QLatin1String(".")))
        return false;
    sub = parts.join(QLatin1Char('/'));
    m_settings->beginGroup(sub);
    const bool exists = !m_settings->allKeys().isEmpty() || !m_settings->childGroups().isEmpty();
    m_settings->endGroup();
    if (!exists)
        return false;
    m_settings->remove(sub);
    return commit();
}

bool writeRegisterValue(const QString& keyPath, const QString& name, const QByteArray& text) {
    C_REGISTER reg(keyPath);
    return reg.writeString(name, text);
}

const char* readRegisterValue(const QString& keyPath, const QString& name) {
    static QMutex mutex;
    static QByteArray shared;
    QMutexLocker lock(&mutex);
    C_REGISTER reg(keyPath, C_REGISTER::Root::LocalMachine, true);
    const QByteArray bytes = reg.readStringBytes(name);
    if (bytes.isNull())
        return nullptr;
    shared = bytes;
    shared.detach();
    return shared.constData();
}

int settingNumber(const QByteArray& text, int fallback)
{
    const QByteArray t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        negative = t[i] == '-';
        ++i;
    }
    const qsizetype digitsStart = i;
    qint64 value = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        value = value * 10 + (t[i] - '0');
        if (value > 1000000000)  // far beyond any stored count; keeps the sum in range
            value = 1000000000;
        ++i;
    }
    if (i == digitsStart)
        return fallback;
    return int(negative ? -value : value);
}
