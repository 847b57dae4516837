/*
 * Builds a form of labelled line edits and ties each one to a string of a message record by its
 * position. Typing flows from box to record through textChanged, while showRecord copies the other
 * way with m_showing set. Labels, boxes and record fields share one order, so a change to one list
 * has to be made in the others too.
 */
#include "app/view/BibliographicFields.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QWidget>

namespace pv::view {

QStringList bibliographicLabels() {
    return {QStringLiteral("メッセージ ID:"),        QStringLiteral("受信日時:"),
            QStringLiteral("アカウント キー:"),      QStringLiteral("送信名(差出人):"),
            QStringLiteral("送信アドレス(差出人):"), QStringLiteral("受信名(アカウント):"),
            QStringLiteral("受信アドレス(宛先):"),   QStringLiteral("題目(メール件名):")};
}

QList<QLineEdit*> buildBibliographicPage(QWidget* page) {
    auto* form = new QFormLayout(page);
    QList<QLineEdit*> edits;
    const QStringList labels = bibliographicLabels();
    for (int i = 0; i < labels.size(); ++i) {
        auto* edit = new QLineEdit(page);
        edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        form->addRow(labels[i], edit);
        edits << edit;
    }
    return edits;
}

// Gives a pointer into r, so the same mapping serves reading and writing; an index outside 0 to 7
// yields null, which both callers test.
QString* bibliographicField(pv::message::MessageRecord& r, int index) {
    switch (index) {
    case 0:
        return &r.Message_ID;
    case 1:
        return &r.Message_Date;
    case 2:
        return &r.Account_Key;
    case 3:
        return &r.Sender_Name;
    case 4:
        return &r.Sender_Address;
    case 5:
        return &r.Recieve_Name;
    case 6:
        return &r.Recieve_Address;
    case 7:
        return &r.Message_Subject;
    default:
        return nullptr;
    }
}

BibliographicBinding::BibliographicBinding(QList<QLineEdit*> edits,
                                           pv::message::MessageRecord* record, QObject* parent)
    : QObject(parent), m_edits(std::move(edits)), m_record(record) {
    for (int i = 0; i < m_edits.size(); ++i) {
        connect(m_edits[i], &QLineEdit::textChanged, this, [this, i](const QString& text) {
            // While showRecord runs, its own setText calls arrive here too; without this test they
            // would write into the record being read.
            if (m_showing) return;
            if (QString* field = bibliographicField(*m_record, i)) *field = text;
        });
    }
}

void BibliographicBinding::showRecord() {
    m_showing = true;
    for (int i = 0; i < m_edits.size(); ++i) {
        if (const QString* field = bibliographicField(*m_record, i)) {
            m_edits[i]->setText(*field);
            // setText leaves the cursor at the end, which would scroll a long text so that its
            // beginning is hidden.
            m_edits[i]->setCursorPosition(0);
        }
    }
    m_showing = false;
}

// m_showing is false here, so the emptied text passes through the textChanged slot into the
// record.
void BibliographicBinding::clear() {
    for (QLineEdit* e : m_edits)
        e->clear();
}

} // namespace pv::view
