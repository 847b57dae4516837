#pragma once
// The hidden raw text buffers (Memo1: the file's lines; Memo2: the lines after the header
// block). A message file up to a few megabytes is put into them at once; a larger one only
// when one of them is shown (the page that holds them is normally never shown), so a large
// message is not kept in the window as text of twice its size on top of the shown parts.

#include <QObject>
#include <QPointer>
#include <QString>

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    QPointer<QPlainTextEdit> m_memo1, m_memo2;
    QString m_path; // a file still to be put into the buffers; empty when done
    int m_headerLines = 0;
};

} // namespace pv::view
