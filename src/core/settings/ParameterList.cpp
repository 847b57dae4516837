/*
 * Keeps the named parameter rows as plain strings and interprets each one only when a feature asks
 * for it. Access by name goes through rowOf to an index into m_values, and isUnset decides whether
 * the row counts as filled. Some getters put their fallback into the row, so reading them changes
 * the list and the fallback is saved with it; the const getters leave the rows alone.
 */
#include "core/settings/ParameterList.h"

#include "core/settings/IniFile.h"

#include <QFileInfo>

namespace pv::settings {

// The position here is the row number, and fromIni and the constructor count up to kRowCount, so
// the list and that constant must change together.
const QStringList& ParameterList::names() {
    static const QStringList kNames = {
        QStringLiteral("ExpFileName"),   QStringLiteral("DLMTDStr1"),
        QStringLiteral("DLMTDStr2"),     QStringLiteral("GPGPath"),
        QStringLiteral("ThdrPath"),      QStringLiteral("AutoView"),
        QStringLiteral("WaitTime"),      QStringLiteral("ZOOM"),
        QStringLiteral("ZoomFixed"),     QStringLiteral("Reconnect"),
        QStringLiteral("RemoveLF"),      QStringLiteral("FromDate"),
        QStringLiteral("ToDate"),        QStringLiteral("Subject"),
        QStringLiteral("SenderName"),    QStringLiteral("MailAccount1"),
        QStringLiteral("MailAccount2"),  QStringLiteral("MailAccount3"),
        QStringLiteral("MailAccount4"),  QStringLiteral("MailAccount5"),
        QStringLiteral("MailAccount6"),  QStringLiteral("MailAccount7"),
        QStringLiteral("MailAccount8"),  QStringLiteral("MailAccount9"),
        QStringLiteral("MailAccount10"),
    };
    return kNames;
}

// fill also sets the list's size, so each row index below kRowCount exists from the start.
ParameterList::ParameterList() {
    m_values.fill(kDummyData, kRowCount);
}

// A key that is present but empty gives an empty row and not the marker; isUnset treats both
// alike.
ParameterList ParameterList::fromIni(const IniFile& ini) {
    ParameterList list;
    for (int row = 0; row < kRowCount; ++row)
        list.m_values[row] = ini.readString(u"Condition", names().at(row), kDummyData);
    return list;
}

int ParameterList::rowOf(QStringView name) {
    const QStringList& n = names();
    for (int i = 0; i < n.size(); ++i)
        if (n[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

std::optional<QString> ParameterList::value(QStringView name) const {
    const int row = rowOf(name);
    if (row < 0) return std::nullopt;
    return m_values[row];
}

bool ParameterList::setValue(QStringView name, const QString& value) {
    const int row = rowOf(name);
    if (row < 0) return false;
    m_values[row] = value;
    return true;
}

// The test for an unknown name comes first, as v may not be dereferenced then.
bool ParameterList::isUnset(QStringView name) const {
    const auto v = value(name);
    return !v || v->isEmpty() || *v == kDummyData;
}

// A false isUnset means the name is a row, so value can be dereferenced without another check. The
// other getters below rely on this as well.
QString ParameterList::parameterOr(QStringView name, const QString& fallback, WriteBack writeBack) {
    if (!isUnset(name)) return *value(name);
    if (writeBack == WriteBack::Yes) setValue(name, fallback);
    return fallback;
}

QString ParameterList::exportFileNameTemplate() {
    return parameterOr(u"ExpFileName", QStringLiteral("[Subject]_[DateTime]"), WriteBack::Yes);
}

QString ParameterList::boundaryMarker1() {
    return parameterOr(u"DLMTDStr1", QStringLiteral("--=-="), WriteBack::Yes);
}

QString ParameterList::boundaryMarker2() {
    return parameterOr(u"DLMTDStr2", QStringLiteral("=-="), WriteBack::Yes);
}

// The marker is ruled out by isUnset, so it is never handed back as a path even if a file of that
// name exists.
Result<QString> ParameterList::gpgPath() const {
    const QString path = value(u"GPGPath").value_or(QString());
    if (isUnset(u"GPGPath") || !QFileInfo(path).isFile())
        return makeError(QStringLiteral("GPG.exeのパス設定をしてください"));
    return path;
}

Result<QString> ParameterList::thunderbirdPath() const {
    if (isUnset(u"ThdrPath"))
        return makeError(QStringLiteral("Thunderbird.exeのパス設定をしてください"));
    return *value(u"ThdrPath");
}

// The text must match exactly: " 1", "true" and the marker all give false.
bool ParameterList::autoView() const {
    return value(u"AutoView") == QStringLiteral("1");
}

// The marker needs no check of its own because it fails the conversion. "0" gives 0 and "-5" gives
// nullopt.
std::optional<int> ParameterList::waitTimeSeconds() const {
    const QString v = value(u"WaitTime").value_or(QString()).trimmed();
    bool ok = false;
    const int n = v.toInt(&ok, 10);
    if (!ok || n < 0) return std::nullopt;
    return n;
}

// Only the test is trimmed; a filled row comes back with its blanks. Unlike parameterOr it always
// stores the fallback.
QString ParameterList::parameterOrBlank(QStringView name, const QString& fallback) {
    const QString v = value(name).value_or(QString());
    if (v != kDummyData && !v.trimmed().isEmpty()) return v;
    setValue(name, fallback);
    return fallback;
}

QString ParameterList::zoom() {
    return parameterOrBlank(u"ZOOM", QStringLiteral("70"));
}

bool ParameterList::zoomFixed() {
    return parameterOrBlank(u"ZoomFixed", QStringLiteral("1")) == QStringLiteral("1");
}

bool ParameterList::removeLF() const {
    return value(u"RemoveLF") == QStringLiteral("1");
}

// Must run before reconnect is read, or an unset row would count as off. A stored "0" is left as
// it is.
void ParameterList::fixReconnect() {
    if (isUnset(u"Reconnect")) setValue(u"Reconnect", QStringLiteral("1"));
}

bool ParameterList::reconnect() const {
    return value(u"Reconnect") == QStringLiteral("1");
}

QString formatParameterDate(const QDate& date) {
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

// The strict form is tried first, then the one without leading zeros, so "2024/3/5" is accepted.
// An impossible day such as "2024/02/30" fails both.
std::optional<QDate> parseParameterDate(const QString& text) {
    const QString t = text.trimmed();
    for (const QString& fmt : {QStringLiteral("yyyy/MM/dd"), QStringLiteral("yyyy/M/d")}) {
        const QDate d = QDate::fromString(t, fmt);
        if (d.isValid()) return d;
    }
    return std::nullopt;
}

// addMonths stays within the shorter month: from 31 March it gives the last day of February.
QDate ParameterList::fromDate(const QDate& today) const {
    if (const auto d = parseParameterDate(value(u"FromDate").value_or(QString()))) return *d;
    return today.addMonths(-1);
}

QDate ParameterList::toDate(const QDate& today) const {
    if (const auto d = parseParameterDate(value(u"ToDate").value_or(QString()))) return *d;
    return today;
}

QString ParameterList::subject() const {
    return isUnset(u"Subject") ? QString() : *value(u"Subject");
}

QString ParameterList::senderName() const {
    return isUnset(u"SenderName") ? QString() : *value(u"SenderName");
}

QString ParameterList::mailAccount(int index) const {
    if (index < 1 || index > 10) return QString();
    const QString name = QStringLiteral("MailAccount%1").arg(index);
    return isUnset(name) ? QString() : *value(name);
}

// Always ten entries, with empty ones kept, so entry n - 1 belongs to MailAccount n.
QStringList ParameterList::mailAccounts() const {
    QStringList accounts;
    for (int n = 1; n <= 10; ++n)
        accounts << mailAccount(n);
    return accounts;
}

} // namespace pv::settings
