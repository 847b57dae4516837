/*
 * Shows local HTML pages in a text browser with a row of three buttons above it. The contents and
 * keyword buttons go through showPage, a clicked link goes through the anchorClicked handler, and
 * back uses the browser's own history. Both showPage and the handler load a page only when it is
 * an existing file, so a bad path or an outside link leaves the present page standing.
 */
#include "app/help/HelpWindow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace pv::app {

TFrmHelp::TFrmHelp(QString contentsPage, QString indexPage, QWidget* parent)
    : QWidget(parent, Qt::Window), m_contents(std::move(contentsPage)),
      m_index(std::move(indexPage)) {
    setObjectName(QStringLiteral("FrmHelp"));
    setWindowTitle(QStringLiteral("Postvault ヘルプ"));
    resize(720, 560);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        bar->addWidget(b);
        return b;
    };
    QToolButton* back = button("HelpBack", QStringLiteral("戻る"));
    QToolButton* contents = button("HelpContents", QStringLiteral("目次"));
    QToolButton* index = button("HelpIndex", QStringLiteral("キーワード"));
    bar->addStretch();
    layout->addLayout(bar);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    // With this off the browser only reports a clicked link, so the handler below alone decides
    // whether it is loaded.
    m_browser->setOpenLinks(false);
    layout->addWidget(m_browser);

    connect(back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QToolButton::setEnabled);
    // The signal reports later changes of the history; the state before the first page has to be
    // set by hand.
    back->setEnabled(false);
    connect(contents, &QToolButton::clicked, this, [this] { showContents(); });
    connect(index, &QToolButton::clicked, this, [this] { showIndex(); });
    // Links inside the manual are followed; anything else stays where it is.
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // A relative link resolves against the page shown: from /m/a.html, b.html#x becomes
        // /m/b.html#x. The file test ignores the fragment, which still reaches the browser.
        const QUrl target = m_browser->source().resolved(url);
        if (target.isLocalFile() && QFileInfo(target.toLocalFile()).isFile())
            m_browser->setSource(target);
    });
}

bool TFrmHelp::showPage(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    // The path is made absolute because links are resolved against this source.
    m_browser->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    return true;
}

} // namespace pv::app
