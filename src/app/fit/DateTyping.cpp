#include "app/fit/DateTyping.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace pv::app {

namespace {

class DateTypingFilter : public QObject {
public:
    DateTypingFilter(QDateTimeEdit* box, QLineEdit* edit)
        : QObject(box), m_box(box), m_edit(edit) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.isEmpty() || !text.at(0).isPrint()) return false;
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        Q_UNUSED(watched);
        // The whole text selected: the typed date replaces it section by section.
        if (m_edit->hasSelectedText() && m_edit->selectedText() == m_edit->text() &&
            m_box->sectionCount() > 1) {
            m_box->setCurrentSectionIndex(0);
            m_box->setSelectedSection(m_box->sectionAt(0));
            return false;
        }
        // A separator typed where the box already moved on by itself (a section was
        // complete): it must not skip the next section as well.
        if (!text.at(0).isDigit()) {
            const int at = m_edit->hasSelectedText() ? m_edit->selectionStart()
                                                      : m_edit->cursorPosition();
            if (at > 0 && at <= m_edit->text().size() && m_edit->text().at(at - 1) == text.at(0))
                return true;
        }
        return false;
    }

private:
    QDateTimeEdit* m_box;
    QLineEdit* m_edit;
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
