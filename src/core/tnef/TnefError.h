#pragma once
// The one exception type of the TNEF decoder. Its message is one of the decoder's fixed
// texts ("Invalid TNEF format", "Invalid checksum", ...) or a file error; callers show it.

#include <QString>
#include <stdexcept>

namespace pv::tnef {

class ETnefError : public std::runtime_error {
public:
    explicit ETnefError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Fixed texts of the decoder.
namespace msg {
inline constexpr const char* kInvalidFormat = "Invalid TNEF format";
inline constexpr const char* kShortRead = "Invalid Stream";
inline constexpr const char* kSkipPastEnd = "Invalid stream";
inline constexpr const char* kAttributeOverread = "The attribute was read incorrectly";
inline constexpr const char* kInvalidLevel = "Invalid attribute level";
inline constexpr const char* kInvalidType = "Invalid attribute type";
inline constexpr const char* kInvalidChecksum = "Invalid checksum";
inline constexpr const char* kInvalidPropertyCount = "Invalid Property Count";
inline constexpr const char* kInvalidNameId = "Invalid NameId";
inline constexpr const char* kInvalidPropertyValue = "Invalid property value";
inline constexpr const char* kPropertyOverread = "The property was read incorrectly";
inline constexpr const char* kInvalidBody = "Invalid tnef format for the message body";
} // namespace msg

[[noreturn]] inline void raise(const char* text) {
    throw ETnefError(QString::fromLatin1(text));
}
[[noreturn]] inline void raise(const QString& text) {
    throw ETnefError(text);
}

} // namespace pv::tnef
