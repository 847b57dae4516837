#pragma once
// Result<T>: a value or an error, returned across core module boundaries. An error carries
// the text shown to the user, a kind that callers decide on (the CLI derives its exit code
// and its wording from it) and, apart, the engine's or library's own text.

#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace pv {

enum class ErrorCode {
    Failed,   // none of the kinds below
    NotFound, // a file, folder, stored message or property that is not there
    BadInput, // input that is not in the expected form (a damaged file, a date that is no date)
    NotAMail, // a file that holds no mail at all (empty, binary, no header)
    Exists,   // a target that is already there and is not replaced
    Database, // the database engine refused the work or cannot be reached
    Io,       // reading or writing a file or a stream failed
    Usage,    // a command line or call that does not fit what it is given to
};

struct Error {
    Error() = default;
    explicit Error(QString text, ErrorCode kind = ErrorCode::Failed, QString engineText = {})
        : message(std::move(text)), code(kind), detail(std::move(engineText)) {}

    QString message;                    // the text for the user
    ErrorCode code = ErrorCode::Failed; // what kind of failure it is
    QString detail;                     // the engine's own text, when there is one
};

template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_data(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(m_data); }
    T& value() & { return std::get<0>(m_data); }
    T&& value() && { return std::get<0>(std::move(m_data)); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }
    const T& operator*() const& { return value(); }
    const QString& error() const { return std::get<1>(m_data).message; }
    // The whole error, for passing it on with its kind and detail.
    const Error& errorValue() const { return std::get<1>(m_data); }
    ErrorCode errorCode() const { return std::get<1>(m_data).code; }

private:
    std::variant<T, Error> m_data;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}
    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    QString error() const { return m_error ? m_error->message : QString(); }
    const Error& errorValue() const { return *m_error; }
    ErrorCode errorCode() const { return m_error ? m_error->code : ErrorCode::Failed; }

private:
    std::optional<Error> m_error;
};

inline Error makeError(QString message) {
    return Error(std::move(message));
}

inline Error makeError(ErrorCode code, QString message, QString detail = {}) {
    return Error(std::move(message), code, std::move(detail));
}

// The text with the detail after it on its own line, unless the text already holds it.
inline QString fullErrorText(const Error& error) {
    if (error.detail.isEmpty() || error.message.contains(error.detail)) return error.message;
    if (error.message.isEmpty()) return error.detail;
    return error.message + QStringLiteral("\r\n") + error.detail;
}

} // namespace pv
