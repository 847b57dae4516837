#pragma once
// The parameter list of the "パラメータ設定" tab: 25 named string rows kept in [Condition],
// the marker "Dummy Data" for a row that is not set, and each feature's fallback.

#include "core/base/NotSet.h"
#include "core/base/Result.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace pv::settings {

class IniFile;

// The value of a row that is not set.
using pv::kDummyData;

class ParameterList {
public:
    static constexpr int kRowCount = 25;
    // The row names in grid order: ExpFileName ... MailAccount10.
    static const QStringList& names();

    // Every row holds kDummyData.
    ParameterList();
    // The rows as kept in the settings file's [Condition] section (a row missing there
    // holds kDummyData).
    static ParameterList fromIni(const IniFile& ini);

    int rowCount() const { return kRowCount; }
    const QString& nameAt(int row) const { return names().at(row); }
    const QString& valueAt(int row) const { return m_values.at(row); }
    void setValueAt(int row, const QString& value) { m_values[row] = value; }

    // The row of a name (letter case ignored), -1 when there is none.
    static int rowOf(QStringView name);

    // The value of a row by name; nullopt for a name that is not a row.
    std::optional<QString> value(QStringView name) const;
    // Sets a row by name; false for a name that is not a row.
    bool setValue(QStringView name, const QString& value);

    // True when the row holds the marker or is empty (also for an unknown name).
    bool isUnset(QStringView name) const;

    enum class WriteBack { No, Yes };
    // The row's value, or fallback when it is unset; with WriteBack::Yes the fallback is put
    // into the row too (and so reaches the settings file at the close).
    QString parameterOr(QStringView name, const QString& fallback, WriteBack writeBack);

    // Feature fallbacks, one per row where a feature reads it.
    QString exportFileNameTemplate(); // "[Subject]_[DateTime]", written back
    QString boundaryMarker1();        // DLMTDStr1: "--=-=", written back
    QString boundaryMarker2();        // DLMTDStr2: "=-=", written back
    // GPGPath; an unset row or a path that is no existing file gives the error
    // "GPG.exeのパス設定をしてください".
    Result<QString> gpgPath() const;
    // ThdrPath; unset gives "Thunderbird.exeのパス設定をしてください".
    Result<QString> thunderbirdPath() const;
    bool autoView() const; // "1" only
    // WaitTime as whole seconds; nullopt when it is not a whole number (the list's automatic
    // display must then not start a timer with a made-up value).
    std::optional<int> waitTimeSeconds() const;
    // ZOOM and ZoomFixed count a row of blanks as unset too.
    QString zoom();        // "70" when unset, written back
    bool zoomFixed();      // unset: "1", written back
    bool removeLF() const; // "1" only
    // The Reconnect row as the start sets it: "Dummy Data" or empty become "1".
    void fixReconnect();
    bool reconnect() const; // "1" only
    // FromDate / ToDate as "yyyy/mm/dd"; unset or not a date: one month before today / today.
    QDate fromDate(const QDate& today) const;
    QDate toDate(const QDate& today) const;
    QString subject() const;    // empty when unset
    QString senderName() const; // empty when unset
    // MailAccount1 ... MailAccount10 (index 1-10); empty when unset or out of range.
    QString mailAccount(int index) const;
    // The ten own-account rows in order, each empty when unset (what the readers match).
    QStringList mailAccounts() const;

private:
    // parameterOr for rows where a value of blanks counts as unset.
    QString parameterOrBlank(QStringView name, const QString& fallback);

    QList<QString> m_values;
};

// A date parameter in the stored form "yyyy/mm/dd".
QString formatParameterDate(const QDate& date);
std::optional<QDate> parseParameterDate(const QString& text);

} // namespace pv::settings
