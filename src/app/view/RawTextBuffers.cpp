#include "app/view/RawTextBuffers.h"

#include "core/message/BodySelection.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

namespace pv::view {

RawTextBuffers::RawTextBuffers(QPlainTextEdit* memo1, QPlainTextEdit* memo2, QObject* parent)
    : QObject(parent), m_memo1(memo1), m_memo2(memo2) {
    if (m_memo1) m_memo1->installEventFilter(this);
    if (m_memo2) m_memo2->installEventFilter(this);
}

void RawTextBuffers::show(const QString& path, int headerLines) {
    clear();
    m_path = path;
    m_headerLines = headerLines;
    const bool visible = (m_memo1 && m_memo1->isVisible()) || (m_memo2 && m_memo2->isVisible());
    if (visible || QFileInfo(path).size() <= kEagerBytes) fill();
}

void RawTextBuffers::clear() {
    m_path.clear();
    if (m_memo1) m_memo1->clear();
    if (m_memo2) m_memo2->clear();
}

bool RawTextBuffers::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && !m_path.isEmpty()) fill();
    return QObject::eventFilter(watched, event);
}

void RawTextBuffers::fill() {
    const QString path = std::exchange(m_path, QString());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return; // a failed read leaves the buffers empty
    const QStringList lines = pv::message::splitLines(QString::fromUtf8(file.readAll()));
    if (m_memo1) m_memo1->setPlainText(lines.join(QLatin1Char('\n')));
    if (m_memo2) m_memo2->setPlainText(lines.mid(m_headerLines).join(QLatin1Char('\n')));
}

} // namespace pv::view
