/*
 * Watches the keys of a date box and its inner line edit so that a date can be typed over the
 * fully selected text. In a text of digits only, the filter replaces the digits itself and
 * swallows the keys; with several sections it selects the first one and leaves the key to the box.
 * Overwriting lasts across key presses until the last position, a non-digit, a control key or a
 * loss of focus.
 */
#include "app/fit/DateTyping.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace pv::app {

namespace {

bool allDigits(const QString& text) {
    for (QChar ch : text)
        if (!ch.isDigit()) return false;
    return !text.isEmpty();
}

class DateTypingFilter : public QObject {
public:
    DateTypingFilter(QDateTimeEdit* box, QLineEdit* edit)
        : QObject(box), m_box(box), m_edit(edit) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) m_overwriting = false;
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Arrows, Backspace and shortcuts end an overwrite and go on to the box.
        if (text.isEmpty() || !text.at(0).isPrint() ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            m_overwriting = false;
            return false;
        }
        const QChar typed = text.at(0);
        const bool whole = m_edit->hasSelectedText() && m_edit->selectedText() == m_edit->text();
        if (whole && typed.isDigit() && allDigits(m_edit->text())) {
            // A form without separators (yyyyMMdd): the digits overwrite it from the start.
            m_overwriting = true;
            m_typed = m_edit->text();
            m_at = 0;
        }
        if (m_overwriting) {
            if (!typed.isDigit()) {
                m_overwriting = false;
                return true;
            }
            m_typed[m_at++] = typed;
            // The box changes only when the mixed text is a date. Typing 20231231 over 20240105
            // passes through 20231205, then 20231235, which is refused while m_typed keeps it, and
            // ends at 20231231.
            const QDate date = QDate::fromString(m_typed, m_box->displayFormat());
            if (date.isValid()) m_box->setDate(date);
            // setDate rewrites the text, so the cursor is put back behind the last typed digit.
            m_edit->setCursorPosition(m_at);
            if (m_at >= m_typed.size()) m_overwriting = false;
            return true;
        }
        // A form with separators: typing starts again at the first section.
        if (whole && m_box->sectionCount() > 1) {
            m_box->setCurrentSectionIndex(0);
            m_box->setSelectedSection(m_box->sectionAt(0));
            return false;
        }
        // A separator typed where the box already moved on by itself (a section was
        // complete): it must not skip the next section as well.
        if (!typed.isDigit()) {
            // In 2024/01/05 with the month selected, at is 5 and the character before it is the
            // slash, so another slash is swallowed.
            const int at =
                m_edit->hasSelectedText() ? m_edit->selectionStart() : m_edit->cursorPosition();
            if (at > 0 && at <= m_edit->text().size() && m_edit->text().at(at - 1) == typed)
                return true;
        }
        return false;
    }

private:
    QDateTimeEdit* m_box;
    QLineEdit* m_edit;
    bool m_overwriting = false;
    QString m_typed;
    int m_at = 0;
};

} // namespace

void acceptDateTypedOverSelection(QDateTimeEdit* box) {
    if (!box) return;
    auto* edit = box->findChild<QLineEdit*>();
    if (!edit) return;
    auto* filter = new DateTypingFilter(box, edit);
    box->installEventFilter(filter);
    edit->installEventFilter(filter);
}

} // namespace pv::app
