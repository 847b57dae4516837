/*
 * Switches the whole application between five looks, each a Qt style paired with a palette. The
 * name of the platform's style is saved before the first switch, because style 0 has to create
 * that style again by name. Two variables of this file carry the state: the saved name and the
 * number last applied.
 */
#include "app/VisualStyle.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace pv::app {

namespace {
QString g_systemStyle;
int g_inForce = 0;

QPalette darkPalette() {
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 30), text(230, 230, 230);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(86, 156, 214));
    p.setColor(QPalette::Highlight, QColor(38, 79, 120));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    // The calls above set a colour for all colour groups at once, so the grey for disabled text
    // has to come after them or it would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(120, 120, 120));
    return p;
}

QPalette blueLightPalette() {
    // Roles not set below keep the colours of Fusion's standard palette.
    QPalette p = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
    p.setColor(QPalette::Window, QColor(232, 240, 250));
    p.setColor(QPalette::Button, QColor(220, 232, 246));
    p.setColor(QPalette::AlternateBase, QColor(240, 246, 253));
    p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    p.setColor(QPalette::Highlight, QColor(58, 120, 200));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}
} // namespace

const std::array<StyleInfo, 5>& styleTable() {
    static const std::array<StyleInfo, 5> table{{
        {0, "Theme0", QStringLiteral("システム設定を使用する(&Z)"), QStringLiteral("Windows")},
        {1, "Theme1", QStringLiteral("ライト(&Y)"), QStringLiteral("Windows11 Modern Light")},
        {2, "Theme2", QStringLiteral("ダーク (&D)"), QStringLiteral("Windows11 Modern Dark")},
        {3, "Theme3", QStringLiteral("オーロラ(&W)"), QStringLiteral("Windows11 Polar Light")},
        {4, "Theme4", QStringLiteral("クラシック(&X)"), QStringLiteral("Windows10")},
    }};
    return table;
}

void rememberSystemStyle() {
    // Only the first name found is kept, since after a switch the current style may no longer be
    // the platform's. Without an application nothing is stored, and a later call can still do it.
    if (g_systemStyle.isEmpty() && qApp) g_systemStyle = QApplication::style()->name();
}

void applyVisualStyle(int n) {
    // Out-of-range numbers are replaced before anything uses them, so a call with 9 also makes
    // styleInForce() report 0.
    if (n < 0 || n > 4) n = 0;
    rememberSystemStyle();
    QStyle* style = nullptr;
    QPalette palette;
    switch (n) {
    case 1:
        style = QStyleFactory::create(QStringLiteral("Fusion"));
        palette = style->standardPalette();
        break;
    case 2:
        style = QStyleFactory::create(QStringLiteral("Fusion"));
        palette = darkPalette();
        break;
    case 3:
        style = QStyleFactory::create(QStringLiteral("Fusion"));
        palette = blueLightPalette();
        break;
    case 4:
        style = QStyleFactory::create(QStringLiteral("Windows"));
        // The factory returns null for a style it cannot create, and the palette is read through
        // this pointer on the next line.
        if (!style) style = QStyleFactory::create(QStringLiteral("Fusion"));
        palette = style->standardPalette();
        break;
    default:
        style = QStyleFactory::create(g_systemStyle);
        // The same fallback covers a saved name that the factory does not know.
        if (!style) style = QStyleFactory::create(QStringLiteral("Fusion"));
        palette = style->standardPalette();
        break;
    }
    QApplication::setStyle(style); // the application takes ownership
    // Dark pictures on a dark palette are hard to see: the dark style takes the light icons.
    if (QIcon::themeName().startsWith(QLatin1String("breeze")))
        QIcon::setThemeName(n == 2 ? QStringLiteral("breeze-dark") : QStringLiteral("breeze"));
    // Set after the style, so that the palette chosen in the switch is the one that stays.
    QApplication::setPalette(palette);
    g_inForce = n;
}

int styleInForce() {
    return g_inForce;
}

} // namespace pv::app
