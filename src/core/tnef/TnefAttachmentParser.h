#pragma once
// TTnefAttachmentParser turns one TNEF stream into files in a destination folder: each
// attachment under its own name and the body as "Body.txt", "Body.html", "RtfCompressed.dat".
// TAttachmentInfo holds the naming rules; every name from the stream stays inside the folder.

#include "core/tnef/Streams.h"

#include <QHash>
#include <QString>
#include <functional>

namespace pv::tnef {

class TTnefPropertyReader;

class TAttachmentInfo {
public:
    // ABaseFolder: the destination folder; a missing trailing '/' is added.
    explicit TAttachmentInfo(const QString& ABaseFolder);
    virtual ~TAttachmentInfo() = default;

    // Forgets the names and the last saved file of the attachment; the base folder stays.
    virtual void Reset();
    // A path in the base folder for AFileName that names no existing entry (numbered from the
    // short name's stem and extension when taken); remembered as SaveToFileName.
    QString GenerateSaveToFileName(const QString& AFileName);
    // As GenerateSaveToFileName, but the name is looked up only when it is needed (the data
    // goes to disk under it, or a final name could collide with it): a small attachment that
    // gets its final name costs no look-up of its temporary name. SaveToFileName stays empty
    // until then.
    void DeferSaveToFileName(const QString& AFileName);
    // SaveToFileName, looked up first if it was deferred.
    const QString& ResolvedSaveToFileName();
    // Gives the file last saved its final name, then starts a new attachment.
    void RenameSavedAttachment();

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& value) { FFileName = value; }
    const QString& SaveToFileName() const { return FSaveToFileName; }
    void SetSaveToFileName(const QString& value) { FSaveToFileName = value; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    const QString& LongFileName() const { return FLongFileName; }
    void SetLongFileName(const QString& value) { FLongFileName = value; }
    const QString& BaseFolder() const { return FBaseFolder; }

    // The final name (long name, short name, or title + ".dat") as a plain file name, or an
    // empty string when the attachment has none.
    QString FinalName() const;

    // A small attachment's data is held here instead of being written under its temporary
    // name and renamed: RenameSavedAttachment writes it once, under the name the rename
    // would have given. The temporary name stays taken meanwhile, so numbering is unchanged.
    void HoldSavedData(QByteArray data);
    // Writes held data under the temporary name (another file starts, or decoding failed).
    void WriteHeldData();

private:
    QString uniquePath(const QString& name);
    // The first path for name (numbered as uniquePath numbers) that claim accepts; claim
    // may create the file, so naming and writing are one step.
    QString claimPath(const QString& name, const std::function<bool(const QString&)>& claim);
    // The same, numbered after numberingName's stem and extension instead of the short name.
    QString claimPathNumberedAfter(const QString& name, const QString& numberingName,
                                   const std::function<bool(const QString&)>& claim);
    // Whether path is SaveToFileName; a deferred name is looked up only if path could be it.
    bool isSaveName(const QString& path);
    bool couldBeDeferredName(const QString& path) const;
    // Writes held data under SaveToFileName, or under the next free name if it was taken.
    void writeHeldUnderSaveName(const QByteArray& data);
    // A file that left path (renamed away) frees its number for the numbering again.
    void forgetNumberOf(const QString& path);

    // Per numbering stem and extension, the first number not known to be taken: every lower
    // number named an existing entry when last tried, so counting starts here instead of at 1
    // (8,000 attachments of one name would otherwise cost 32 million look-ups).
    mutable QHash<QString, qint64> FNextNumber;

    QString FFileName;
    QString FSaveToFileName;
    QString FTitle;
    QString FLongFileName;
    QString FBaseFolder;
    QByteArray FHeldData;
    bool FHeld = false;
    // A deferred SaveToFileName: the name asked for and the short name it is numbered after.
    bool FDeferred = false;
    QString FDeferredName;
    QString FDeferredShortName;
};

class TTnefAttachmentParser {
public:
    // Decodes the whole stream into ADestinationFolder (which must exist). Raises ETnefError
    // with the first error met; files written before it stay as they are.
    void Parse(InputStream& ASource, const QString& ADestinationFolder);

private:
    static void parseInto(InputStream& ASource, TAttachmentInfo& info);
    static void handleMessageProperty(TTnefPropertyReader& reader, TAttachmentInfo& info);
    static void handleAttachmentProperty(TTnefPropertyReader& reader, TAttachmentInfo& info);
};

// A name from the stream reduced to a plain file name: everything up to its last '\', '/' or
// ':' dropped, then cleaned of characters file systems refuse. Empty when nothing is left.
QString tnefPlainName(const QString& name);

} // namespace pv::tnef
