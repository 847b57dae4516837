#pragma once
// The bibliographic tab "書誌情報": Edit1 to Edit8 with their labels, bound to the current
// MessageRecord so that what the user types is what storing reads.

#include "core/message/MessageRecord.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QLineEdit;
class QWidget;

namespace pv::view {

// The labels of Edit1 to Edit8, in order.
QStringList bibliographicLabels();

// Builds the labelled Edit1..Edit8 on page (a form layout) and returns them in order.
QList<QLineEdit*> buildBibliographicPage(QWidget* page);

// The record field shown in Edit(index + 1).
QString* bibliographicField(pv::message::MessageRecord& record, int index);

class BibliographicBinding : public QObject {
    Q_OBJECT
public:
    // edits: Edit1..Edit8; record: the window's current record (not owned, outlives this).
    BibliographicBinding(QList<QLineEdit*> edits, pv::message::MessageRecord* record,
                         QObject* parent = nullptr);

    // Shows the record's eight fields in the boxes.
    void showRecord();
    // Empties the boxes (and with them the eight fields).
    void clear();

private:
    QList<QLineEdit*> m_edits;
    pv::message::MessageRecord* m_record;
    bool m_showing = false;
};

} // namespace pv::view
