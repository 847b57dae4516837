#pragma once
// ShowMsgMessage's window half: an Outlook .msg file read by core/msg shown in the main
// window's controls (bibliographic tab, Memo1, text pane, HTML view, attachment list I),
// with the passphrase prompt and re-read for messages the OpenPGP add-in has not decrypted.

#include "app/prompt/Prompt.h"
#include "app/view/FileAssociationDetails.h"
#include "app/view/MessageViewPresenter.h"
#include "core/base/Result.h"
#include "core/msg/MsgReader.h"
#include "core/msg/OutlookItem.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace pv::msgview {

inline const QString kPassphrasePrompt =
    QStringLiteral("Gpgキーのパスワードを入力してください\r\nその後[OK]をクリックし、"
                   "このダイアログを閉じてください");
inline const QString kGpgUnstable = QStringLiteral("GPG環境が不安定です");
// The line the add-in leaves in the body of a message it has not decrypted yet.
inline const QString kOpenPgpPlaceholder = QStringLiteral("OpenPGP message");
// Reads of one message after which the passphrase is no longer asked for.
constexpr int kMaxDecryptReads = 4;

struct MsgViewHooks {
    // ClearMessageView of the window; the presenter's when left empty.
    std::function<void()> clearMessageView;
    // A pause that keeps processing window messages; pv::shell::Delay when left empty.
    std::function<void(unsigned ms)> pause;
    // Called at the end of every load that showed a message (the window sets OlkFlg).
    std::function<void()> shown;
};

class MsgMessageView : public QObject {
    Q_OBJECT
public:
    // controls: the same controls the presenter works on (not owned); presenter: the
    // window's message view (not owned), used for ClearMessageView, ShowHtml and the zoom;
    // the shown message's state (MDatType) is the presenter's.
    MsgMessageView(pv::view::MessageViewControls controls,
                   pv::view::MessageViewPresenter* presenter, pv::ui::PartContext& context,
                   MsgViewHooks hooks, QObject* parent = nullptr);
    ~MsgMessageView() override;

    // Loads and shows the .msg file at path (the working copy). Reads a copy beside it
    // (mwk_MessageFile); reports failures through the prompt.
    // False when the file is not readable as a message (the error has been shown).
    bool ShowMsgMessage(const QString& path);

    // The read copy handed to the reader: folder of path + "tmp_" + its file name.
    static QString readCopyPath(const QString& path);

    // An attachment of the shown message by its list I caption (its display name).
    pv::Result<pv::msg::OlAttachment> attachmentByName(const QString& displayName) const;

    // Reads of the current message, re-reads for decryption included; the open and drop
    // flows set it to 0 for each message.
    int MsgReadCounter = 0;
    void resetMsgReadCounter() { MsgReadCounter = 0; }

    QString mwk_MessageFile;
    // The opened item of the shown message (null after a failed load).
    std::shared_ptr<const pv::msg::OlMailItem> LMItem;

private:
    enum class Outcome { Shown, Placeholder, Failed, Superseded };

    Outcome loadOnce(const QString& path, quint64 generation);
    void finish(const QString& path);
    bool superseded(const QString& path, quint64 generation) const;
    void pause(unsigned ms);
    pv::msg::MsgReadOptions readOptions() const;
    int& mDatType() { return m_presenter->shown().MDatType; }
    void setPageVisible(QWidget* page, bool visible);
    void switchToPage(QWidget* page);
    void leaveStayOnTop();
    void showText(const QString& text);
    void appendText(const QString& text);
    void fillAttachmentList(const QStringList& names);

    pv::view::MessageViewControls c;
    pv::view::MessageViewPresenter* m_presenter;
    pv::ui::PartContext& m_ctx; // prompt, parameter list (own accounts, RemoveLF), status, dpi
    MsgViewHooks m_hooks;
    std::unique_ptr<pv::view::TFileAssociationDetails> m_details;
    bool m_removeLF = false;
    quint64 m_generation = 0;
};

} // namespace pv::msgview
