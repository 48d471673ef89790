#include "gui/platform_qt_core.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QSerialPortInfo>

#include "access/short_date.h"

namespace gui {

namespace {

QTime toQTime(const platform::DateTime& dt) {
    return QTime(dt.hour, dt.minute, dt.second, dt.millisecond);
}

// A time of day has no time zone: drop the zone field ('t' outside quotes) of a time format.
QString withoutZone(const QString& format) {
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (!quoted && c == QLatin1Char('t')) continue;
        out += c;
    }
    return out.simplified();
}

}  // namespace

platform::DateTime QtClock::now() const {
    QDateTime now = QDateTime::currentDateTime();
    QDate d = now.date();
    QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), d.dayOfWeek()};
}

std::int64_t QtClock::utcMs() const { return QDateTime::currentMSecsSinceEpoch(); }

// The time zone's rules of that day, not today's: a summer reading reads as summer time in winter.
platform::DateTime QtClock::localTime(std::int64_t utcMs) const {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(utcMs);
    const QDate d = local.date();
    const QTime t = local.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec(), d.dayOfWeek()};
}

// The C library's short date rather than Qt's: tovikset-users has no Qt and dates the accounts
// it makes with it, so a registration date reads the same whoever wrote it.
std::string QtLocale::shortDate(const platform::DateTime& dt) const {
    return accounts::systemShortDate(dt);
}

std::string QtLocale::longTime(const platform::DateTime& dt) const {
    QString format = withoutZone(QLocale::system().timeFormat(QLocale::LongFormat));
    return QLocale::system().toString(toQTime(dt), format).toStdString();
}

char QtLocale::decimalSeparator() const {
    QString point = QLocale::system().decimalPoint();
    return point.size() == 1 && point[0].unicode() < 0x80 ? static_cast<char>(point[0].unicode()) : '.';
}

std::string QtEnvironment::programFolder() const {
    std::string folder = folder_.empty() ? QCoreApplication::applicationDirPath().toStdString() : folder_;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string QtEnvironment::programName() const {
    if (!name_.empty()) return name_;
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
}

std::vector<platform::SerialDeviceInfo> qtSerialDevices() {
    std::vector<platform::SerialDeviceInfo> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        devices.push_back({info.systemLocation().toStdString(), info.description().toStdString(),
                           info.serialNumber().toStdString()});
    return devices;
}

}  // namespace gui
