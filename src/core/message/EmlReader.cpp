#include "core/message/EmlReader.h"

#include "core/message/Addresses.h"
#include "core/message/HeaderText.h"
#include "core/message/MailFileCheck.h"
#include "core/message/MessageDate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace pv::message {

namespace {

template <typename F> void guarded(F&& step) {
    try {
        step();
    } catch (...) {
        // A failing step leaves its field empty; the load goes on.
    }
}

} // namespace

// For "addr;Wed, 3 Jun 2020 12:34:56 +0000" the items 3, 2, 1 and 4 give "2020/06/3 12:34:56",
// which is parsed and written again as "2020/06/03 12:34:56". An unknown month becomes "0", fails
// the date check and gives an empty result.
QString dateFromApparentlyTo(const QString& value) {
    if (value.trimmed().isEmpty()) return QString();
    const QString last = value.split(QLatin1Char(';')).last().trimmed();
    const QStringList items = last.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (items.size() < 5) return QString();
    const QString text = items[3] + QLatin1Char('/') + MonthNumber(items[2]) + QLatin1Char('/') +
                         items[1] + QLatin1Char(' ') + items[4];
    const auto parsed = parseMessageDate(text);
    return parsed ? formatMessageDate(*parsed) : QString();
}

MessageRecord recordFromReader(const MimeReader& reader, const QStringList& mailAccounts) {
    MessageRecord r;
    guarded([&] { r.Message_ID = reader.header("Message-Id"); });
    guarded([&] {
        const QDateTime date = reader.date();
        if (date.isValid())
            r.Message_Date = formatMessageDate(date);
        else
            r.Message_Date = dateFromApparentlyTo(reader.header("X-Apparently-To"));
    });
    guarded([&] { r.Account_Key = reader.header("X-Account-Key"); });
    guarded([&] {
        const Mailbox from = reader.from();
        r.Sender_Name = stripSenderNameQuotes(from.name);
        r.Sender_Address = from.address;
    });
    guarded([&] {
        const Receiver to = receiverFromRawTo(reader.header("To"));
        r.Recieve_Name = to.name;
        r.Recieve_Address = to.address;
    });
    // Runs after the "To" step, whose name and address it reads. With its own guard, a failure
    // here keeps the name already found.
    guarded(
        [&] { r.Recieve_Name = matchOwnAccount(r.Recieve_Name, r.Recieve_Address, mailAccounts); });
    guarded([&] { r.Message_Subject = reader.subject(); });
    return r;
}

namespace {

// The text of a plain body part as UTF-8 in a new file of folder, with the line ends the
// text view gets (CR LF and CR as LF, no final line end), read piece by piece.
Result<QString> writeBodyText(const MimeReader& reader, const MimePart& part,
                              const QString& folder, bool& pgpFound) {
    QDir().mkpath(folder);
    QTemporaryFile file(QDir(folder).filePath(QStringLiteral("body-XXXXXX.txt")));
    file.setAutoRemove(false);
    if (!file.open())
        return makeError(ErrorCode::Io, QStringLiteral("一時ファイルを作れません: %1").arg(folder),
                         file.errorString());
    bool carriageReturn = false; // a CR at the end of the last piece
    bool lineEndHeld = false;    // a LF held back: it is dropped when it ends the text
    bool writeFailed = false;
    QString tail;                // the end of the last piece, for an armor line cut in two
    auto put = [&](const QString& text) {
        const QByteArray bytes = text.toUtf8();
        if (!writeFailed && file.write(bytes) != bytes.size()) writeFailed = true;
    };
    auto streamed = reader.streamPartText(part, [&](QStringView piece) {
        QString text;
        text.reserve(piece.size() + 1);
        qsizetype i = 0;
        while (i < piece.size()) {
            const QChar c = piece[i];
            if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
                // A run of text up to the next line end, appended whole.
                qsizetype end = i;
                while (end < piece.size() && piece[end] != QLatin1Char('\r') &&
                       piece[end] != QLatin1Char('\n'))
                    ++end;
                if (lineEndHeld) text += QLatin1Char('\n');
                lineEndHeld = carriageReturn = false;
                text += piece.sliced(i, end - i);
                i = end;
                continue;
            }
            ++i;
            if (carriageReturn && c == QLatin1Char('\n')) {
                carriageReturn = false; // the LF of a CR LF already counted
                continue;
            }
            carriageReturn = c == QLatin1Char('\r');
            if (lineEndHeld) text += QLatin1Char('\n');
            lineEndHeld = true;
        }
        if (!pgpFound && (tail + text.left(64)).contains(kPgpArmor)) pgpFound = true;
        if (!pgpFound && text.contains(kPgpArmor)) pgpFound = true;
        tail = text.right(64);
        put(text);
        return !writeFailed;
    });
    const bool flushed = file.flush();
    file.close();
    if (!streamed || writeFailed || !flushed) {
        QFile::remove(file.fileName());
        if (!streamed) return streamed.errorValue();
        return makeError(ErrorCode::Io,
                         QStringLiteral("一時ファイルに書き込めません: %1").arg(file.fileName()),
                         file.errorString());
    }
    return file.fileName();
}

} // namespace

EmlReadResult readEml(const QString& path, const EmlReadOptions& options) {
    EmlReadResult result;
    result.reader = std::make_shared<MimeReader>();
    MimeReader& reader = *result.reader;
    auto notOpened = [&](const QString& error, ErrorCode code) {
        result.error = error;
        result.errorCode = code;
        result.record.SourceFile = path;
        result.record.Message_ftype = fileTypeCode(path);
        result.record.Message_dtype = QStringLiteral("0");
        return result;
    };
    {
        // The first bytes decide whether this is mail before the parser reads any further
        // (a huge file of something else would otherwise be parsed whole).
        QFile head(path);
        if (head.open(QIODevice::ReadOnly) && !looksLikeMail(head.read(kMailCheckPrefix)))
            return notOpened(kNotAMailFile, ErrorCode::NotAMail);
    }
    if (auto loaded = reader.load(path); !loaded)
        return notOpened(loaded.error(), loaded.errorCode());
    if (!looksLikeMail(reader.fileView()))
        return notOpened(kNotAMailFile, ErrorCode::NotAMail);
    result.opened = true;
    if (options.wantRawLines) {
        guarded([&] {
            result.rawLines = splitLines(QString::fromUtf8(reader.fileBytes()));
            result.bodyRawLines = result.rawLines.mid(reader.headerLineCount());
        });
    }
    result.record = recordFromReader(reader, options.mailAccounts);
    const bool spill = !options.largeBodyFolder.isEmpty();
    guarded([&] { result.body = selectBody(reader, spill ? options.largeBodyThreshold : -1); });
    if (result.body.oversizedPlain) {
        auto file = writeBodyText(reader, *result.body.oversizedPlain, options.largeBodyFolder,
                                  result.body.pgpFound);
        if (!file) {
            result.opened = false;
            result.error = file.error();
            result.errorCode = file.errorValue().code;
            return result;
        }
        result.record.MailBodyFile = file.value();
    }
    int dtype = result.body.mDatType;
    if (result.body.pgpFound) dtype = 3;
    result.record.Message_dtype = QString::number(dtype).left(1);
    result.record.MailBody = result.body.plainText.value_or(QString());
    result.record.Message_ftype = fileTypeCode(path);
    result.record.SourceFile = path;
    return result;
}

} // namespace pv::message
