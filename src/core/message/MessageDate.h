#pragma once
// The text form of Message_Date and its reading back, as the storing step expects it.

#include <QDateTime>
#include <QString>
#include <optional>

namespace pv::message {

// "yyyy/MM/dd hh:mm:ss"; a time of exactly midnight gives the date alone.
QString formatMessageDate(const QDateTime& local);

// Reads "yyyy/M/d h:m:s" (or the date alone, meaning midnight) as a local date-time.
// Empty when the text does not read as a date.
std::optional<QDateTime> parseMessageDate(const QString& text);

} // namespace pv::message
