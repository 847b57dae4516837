#pragma once
// ViewMode: the one owner of the window's mode. It holds the mode word with its named bits
// (a stored message shown, list mode, the list dragged out) and runs the exclusive views:
// enter(view) asks every other exclusive view to leave, each part leaving its own view when
// it is on (leaveRequested), so no part reaches into another to switch it off.

#include <QObject>

namespace pv::ui {

class ViewMode : public QObject {
    Q_OBJECT
public:
    // The bits of the mode word.
    enum Bit : quint16 {
        ShownStored = 0x1,      // the message shown came from the database (saving exports it)
        ListOpen = 0x10,        // list mode: the stored-message list is open
        ListDraggedOut = 0x100, // the list page was dragged out of the page control
    };
    // The exclusive views of the lower region; Message is none of them (the message view).
    enum class View { Message, List, Backup, Sending };
    Q_ENUM(View)

    using QObject::QObject;

    quint16 word() const { return m_word; }
    void setWord(quint16 word) { m_word = word; }
    bool has(Bit bit) const { return (m_word & bit) != 0; }
    void set(Bit bit, bool on = true) {
        m_word = on ? quint16(m_word | bit) : quint16(m_word & ~bit);
    }
    void clear(Bit bit) { set(bit, false); }

    // Leaves every exclusive view but view (backup, sending, then the list) before view is
    // shown; enter(View::Message) leaves them all.
    void enter(View view);
    // Leaves one exclusive view when it is on.
    void leave(View view) { emit leaveRequested(view); }

signals:
    // The part showing view switches it off when it is on.
    void leaveRequested(pv::ui::ViewMode::View view);

private:
    quint16 m_word = 0;
};

} // namespace pv::ui
