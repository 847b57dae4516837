/*
 * Fills two text widgets from a message file, at once or on their first Show event. A non-null
 * m_file means the filling is still due: show() sets it, fill() takes it away and clear() drops
 * it. lines() follows the same state, reading the file while it is pending and the first widget
 * afterwards.
 */
#include "app/view/RawTextBuffers.h"

#include "core/message/BodySelection.h"

#include <QEvent>
#include <QPlainTextEdit>

namespace pv::view {

RawTextBuffers::RawTextBuffers(QPlainTextEdit* memo1, QPlainTextEdit* memo2, QObject* parent)
    : QObject(parent), m_memo1(memo1), m_memo2(memo2) {
    if (m_memo1) m_memo1->installEventFilter(this);
    if (m_memo2) m_memo2->installEventFilter(this);
}

namespace {

QStringList linesOf(QFile& file) {
    // The same open file may be read several times through lines(), so each read starts from the
    // beginning.
    if (!file.seek(0)) return {};
    return pv::message::splitLines(QString::fromUtf8(file.readAll()));
}

} // namespace

void RawTextBuffers::show(const QString& path, int headerLines) {
    clear();
    m_headerLines = headerLines;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) return; // a failed read leaves the buffers empty
    m_file = std::move(file);
    const bool visible = (m_memo1 && m_memo1->isVisible()) || (m_memo2 && m_memo2->isVisible());
    if (visible || m_file->size() <= kEagerBytes) fill();
}

void RawTextBuffers::clear() {
    m_file.reset();
    if (m_memo1) m_memo1->clear();
    if (m_memo2) m_memo2->clear();
}

bool RawTextBuffers::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && m_file) fill();
    return QObject::eventFilter(watched, event);
}

QStringList RawTextBuffers::lines() const {
    if (m_file) return linesOf(*m_file);
    if (!m_memo1) return {};
    const QString text = m_memo1->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void RawTextBuffers::fill() {
    // Taking the file out first makes the filling happen once; a later Show event finds m_file
    // null.
    const std::unique_ptr<QFile> file = std::move(m_file);
    if (!file) return;
    const QStringList lines = linesOf(*file);
    if (m_memo1) m_memo1->setPlainText(lines.join(QLatin1Char('\n')));
    // With 3 header lines, the second widget starts at the fourth line of the file.
    if (m_memo2) m_memo2->setPlainText(lines.mid(m_headerLines).join(QLatin1Char('\n')));
}

} // namespace pv::view
