#pragma once
// Splitting an mbox file into its messages as a stream: the file is read line by line
// (long lines in pieces), so a mailbox of any size costs a fixed amount of memory. A message
// starts at a "From " line at the start of the file or after an empty line; the separator
// line itself and the empty line before the next separator are not part of the message.
// Lines escaped as ">From ", ">>From ", ... lose one ">" (the usual unescaping, which
// also reverses the writers that escape only "From "). LF and CRLF files alike; every
// other byte is passed on as it stands.

#include "core/base/Result.h"

#include <QByteArray>
#include <QFile>
#include <QString>

class QIODevice;

namespace pv::import {

// True when the file starts like an mbox: "From " on its first line.
bool looksLikeMbox(const QString& path);

class MboxReader {
public:
    Result<void> open(const QString& path);
    // The same for a name given as the system's bytes (one that is no valid UTF-8).
    Result<void> openBytes(const QByteArray& localPath);


    // Writes the next message's bytes to out; false when there is none left. When out
    // refuses a write, the rest of that message is read past and an error returned; the
    // next call goes on with the message after it (atSeparator()).
    Result<bool> next(QIODevice& out);
    // True when a next message is waiting (after an error: the reading can go on).
    bool atSeparator() const { return !m_pending.isEmpty(); }

    int messageNumber() const { return m_number; } // 1 for the first message
    qint64 position() const { return m_file.pos(); }
    qint64 size() const { return m_file.size(); }

private:
    void reset();
    // The next line with its line break (or a piece of a very long line); empty at the end.
    QByteArray readLine();

    QFile m_file;
    QByteArray m_pending; // a separator line read ahead, or empty
    bool m_pendingIsSeparator = false;
    bool m_started = false;
    int m_number = 0;
};

} // namespace pv::import
