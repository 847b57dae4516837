/*
 * Reads the theme number straight from the settings file so that the splash window can set the
 * application's style in its constructor, and loads the picture each time the window is shown.
 */
#include "app/Splash.h"

#include "app/VisualStyle.h"
#include "core/settings/DataFolder.h"
#include "core/settings/IniFile.h"
#include "core/shell/AppPaths.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

namespace pv::app {

int themeOfSettingsFile() {
    using namespace pv::settings;
    const DataLocations loc = DataLocations::fromSystem();
    const DataFolderChoice choice = resolveDataFolder(loc);
    auto ini = IniFile::open(iniFilePath(choice.path, loc.exeName));
    if (!ini) return 0;
    const int n = ini->readInteger(u"Condition", u"Theme", 0);
    // Numbers outside 0 to 4 count as 0, so a stored 7 gives the system style.
    return (n < 0 || n > 4) ? 0 : n;
}

TFrmSplush::TFrmSplush(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FrmSplush"));
    applyVisualStyle(themeOfSettingsFile());
    setFixedSize(297, 297);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    layout->addWidget(Image1);
    // Needs the fixed size set above: rect() then has its centre at (148, 148), and a 1920 x 1080
    // screen at the origin puts the window at (811, 391).
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
}

void TFrmSplush::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QPixmap picture(pv::shell::splashPicturePath());
    if (!picture.isNull()) Image1->setPixmap(picture);
}

} // namespace pv::app
