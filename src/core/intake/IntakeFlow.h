#pragma once
// The open and drop flows as an engine driven through IntakeHost: which questions are
// asked in which order, which files are loaded, copied or refused, and when the current
// record is stored. The window implements the host; tests script it.

#include "core/intake/ContentStream.h"
#include "core/intake/IntakeTexts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace pv::intake {

class IntakeHost {
public:
    virtual ~IntakeHost() = default;
    // A Yes/No confirmation; defaultYes picks the preselected button. True for Yes.
    virtual bool askYesNo(const QString& text, bool defaultYes) = 0;
    // A message box.
    virtual void inform(const QString& text) = 0;
    // Both attachment lists and the text view emptied; MsgReadCounter := 0.
    virtual void prepareNextFile() = 0;
    // ShowEmlMessage or ShowMsgMessage on path (the record's source file is path). False when
    // the file could not be read as a mail (the load has said why): the flow then treats it
    // as no mail file, with DBUpdate disabled and no store question for it.
    virtual bool loadMessage(const QString& path, MailKind kind) = 0;
    // After a mail file was loaded: MessageSave and DBUpdate enabled.
    virtual void enableStoreActions() = 0;
    // After a file that is no mail file: DBUpdate disabled.
    virtual void disableStore() = 0;
    // Message_ID of the current record, as it stands.
    virtual QString currentMessageId() const = 0;
    // The store action on the current record; returns when done (it reports by itself).
    virtual void storeCurrent() = 0;
    // Status panel 2.
    virtual void setStatus(const QString& text) = 0;
    // The text view shown in the upper panel (several dropped files).
    virtual void showTextView() = 0;
    // Delay: a pause that keeps the window responsive (0: just process pending events).
    virtual void pause(unsigned milliseconds) = 0;
    // True when the operation should end before its next file (the window is closing).
    virtual bool cancelled() const { return false; }
};

struct FlowSummary {
    int files = 0;  // items handed in
    int loaded = 0; // mail files shown
    int stored = 0; // store actions run by the flow
    bool batch = false;
    bool cancelled = false;
    QString lastLoaded; // the path last handed to loadMessage
};

// The files chosen in the open dialog, in dialog order. .eml are read in place, .msg get a
// working copy in workFolder (replacing an older one of that name).
FlowSummary runOpenFlow(IntakeHost& host, const QStringList& files, const QString& workFolder);

// One dragged item: its name as the source gives it, and its content (nullptr: the source
// offers none).
struct DropItem {
    QString name;
    std::function<std::unique_ptr<ContentStream>()> open;
};

// Local files dropped (text/uri-list): names and content from the files themselves.
QList<DropItem> dropItemsFromFiles(const QStringList& paths);

// The dropped items, in the source's order; each is copied into workFolder first.
FlowSummary runDropFlow(IntakeHost& host, const QList<DropItem>& items, const QString& workFolder);

} // namespace pv::intake
