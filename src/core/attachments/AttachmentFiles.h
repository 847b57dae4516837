#pragma once
// Where the data of an attachment entry comes from (a parsed message, an Outlook item, a
// folder of decoded files) and writing it to a file: found by the entry's caption, written
// under a temporary name and renamed over the target, never with the executable bit.

#include "core/base/Result.h"
#include "core/message/MimeReader.h"
#include "core/msg/OutlookItem.h"

#include <QString>
#include <functional>
#include <memory>

namespace pv::attachments {

class AttachmentSource {
public:
    AttachmentSource() = default;
    // Parts found with FindMessagePart (file name, or description + ".dat").
    static AttachmentSource mimeMessage(std::shared_ptr<const message::MimeReader> reader);
    // The first attachment whose display name equals the caption; SaveAsFile writes it.
    static AttachmentSource outlookItem(std::shared_ptr<const msg::OlMailItem> item);
    // Files of a folder, by plain name (the TNEF output folder).
    static AttachmentSource folder(QString dir);

    bool isNull() const { return m_kind == Kind::None; }
    bool contains(const QString& caption) const;
    // Writes the entry's content to path, replacing what is there only once it is complete.
    // privateCopy: the file is readable by the user alone (working copies).
    Result<void> writeTo(const QString& caption, const QString& path,
                         bool privateCopy = false) const;

private:
    enum class Kind { None, Mime, Outlook, Folder };
    Kind m_kind = Kind::None;
    std::shared_ptr<const message::MimeReader> m_reader;
    std::shared_ptr<const msg::OlMailItem> m_item;
    QString m_dir;
};

// Runs write on a temporary file beside target and renames it over target when write
// succeeded; the temporary file is removed otherwise. The text of a failure names target.
Result<void> writeReplacing(const QString& target,
                            const std::function<Result<void>(const QString& tmpPath)>& write,
                            bool privateCopy = false);

// "保存できませんでした: PATH\nREASON"
QString saveFailedText(const QString& path, const QString& reason);

// Creates dir (and its parents) readable by the user alone; an existing dir gets 0700.
bool makePrivateFolder(const QString& dir);

} // namespace pv::attachments
