#pragma once
// The hidden raw text buffers (Memo1: the file's lines; Memo2: the lines after the header
// block). A message file up to a few megabytes is put into them at once; a larger one only
// when one of them is shown (the page that holds them is normally never shown), so a large
// message is not kept in the window as text of twice its size on top of the shown parts.
// Meanwhile the file is kept open, so its lines stay readable (saving the message, showing
// the buffers) when it is moved or deleted while the message is shown.

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QPlainTextEdit;

namespace pv::view {

class RawTextBuffers : public QObject {
public:
    // Files up to this size fill the buffers when the message is shown.
    static constexpr qint64 kEagerBytes = 8 * 1024 * 1024;

    RawTextBuffers(QPlainTextEdit* memo1, QPlainTextEdit* memo2, QObject* parent = nullptr);

    // Takes the message file and the number of lines of its header block.
    void show(const QString& path, int headerLines);
    void clear();
    // Memo1's lines; read from the open file when the buffers are not filled yet.
    QStringList lines() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    QPointer<QPlainTextEdit> m_memo1, m_memo2;
    std::unique_ptr<QFile> m_file; // the file still to be put into the buffers
    int m_headerLines = 0;
};

} // namespace pv::view
