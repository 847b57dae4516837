#pragma once
// The manual in a window of the program's own: the HTML pages beside the executable shown
// in a text browser, with contents, keyword index and back. Needs no outside program; only
// the manual's own pages are followed (a link elsewhere is not opened).

#include <QWidget>

class QTextBrowser;
class QToolButton;

namespace pv::app {

class TFrmHelp : public QWidget {
    Q_OBJECT
public:
    // contentsPage and indexPage are the files of "目次" and "キーワード".
    TFrmHelp(QString contentsPage, QString indexPage, QWidget* parent = nullptr);

    // Shows a page of the manual (a file path); false when the file is not there.
    bool showPage(const QString& path);
    bool showContents() { return showPage(m_contents); }
    bool showIndex() { return showPage(m_index); }

    QTextBrowser* browser() const { return m_browser; }

private:
    QString m_contents;
    QString m_index;
    QTextBrowser* m_browser = nullptr;
};

} // namespace pv::app
