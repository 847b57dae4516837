/*
 * Turns file extensions into icons and type names using the MIME database and the icon theme.
 * Added extensions are only collected at first; GetFileIconsAndDescriptions does the look-ups and
 * appends to two parallel lists. The look-ups go through one cache shared by all objects, and the
 * first miss also settles the icon theme.
 */
#include "app/view/FileAssociationDetails.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStyle>
#include <algorithm>

namespace pv::view {

namespace {

constexpr int kMaxDescription = 80;

struct TypeInfo {
    QString name;
    QIcon icon;
};

// Look-ups by extension are the costly part (theme search); they are the same for every
// list, so they are kept for the run. Used on the GUI thread only.
const TypeInfo& typeInfo(const QString& extension) {
    static QHash<QString, TypeInfo> cache;
    // Entries arrive in upper case from AddExtension but may come in any case through typeNameFor;
    // folding them makes ".PDF" and ".pdf" share one cache entry.
    const QString key = extension.toLower();
    auto it = cache.find(key);
    if (it != cache.end()) return *it;
    ensureIconTheme();
    static const QMimeDatabase db;
    // The database matches whole file names, so ".pdf" is looked up as "file.pdf"; MatchExtension
    // keeps it from opening such a file.
    const QMimeType mime =
        db.mimeTypeForFile(QStringLiteral("file") + key, QMimeDatabase::MatchExtension);
    TypeInfo info;
    info.name = mime.comment().left(kMaxDescription);
    info.icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    if (info.icon.isNull())
        info.icon = QIcon::fromTheme(QStringLiteral("application-octet-stream"));
    // A widget style exists only under a QApplication; with another application type the icon may
    // stay null.
    if (info.icon.isNull() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        info.icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return *cache.insert(key, info);
}

} // namespace

void ensureIconTheme() {
    static bool done = false;
    if (done) return;
    done = true;
    const QString current = QIcon::themeName();
    // hicolor is the bare fallback theme, so it counts as no choice; another theme name is left
    // alone.
    if (!current.isEmpty() && current != QLatin1String("hicolor")) return;
    const QString base = QStringLiteral("/usr/share/icons");
    if (!QFileInfo::exists(base + QStringLiteral("/breeze/index.theme"))) return;
    QStringList paths = QIcon::themeSearchPaths();
    if (!paths.contains(base)) {
        paths << base;
        QIcon::setThemeSearchPaths(paths);
    }
    QIcon::setThemeName(QStringLiteral("breeze"));
}

TFileAssociationDetails::TFileAssociationDetails(int dpi) : m_iconSize(iconSizeForDpi(dpi)) {}

TFileAssociationDetails::~TFileAssociationDetails() = default;

int TFileAssociationDetails::iconSizeForDpi(int dpi) {
    if (dpi <= 120) return 24;
    if (dpi < 192) return 32;
    return 48;
}

// "a.tar.gz" adds ".GZ"; a name without a dot passes an empty string, which AddExtension drops, so
// no entry is made.
void TFileAssociationDetails::AddFile(const QString& FileName) {
    const QString name = QFileInfo(FileName).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    AddExtension(dot < 0 ? QString() : name.mid(dot));
}

void TFileAssociationDetails::AddExtension(const QString& Extension) {
    if (Extension.trimmed().isEmpty()) return;
    FExtensions.append(Extension.toUpper());
}

void TFileAssociationDetails::Clear() {
    FExtensions.clear();
}

void TFileAssociationDetails::GetFileIconsAndDescriptions() {
    // Tests whether m_built is a prefix of FExtensions; the size check comes first because
    // std::equal reads m_built.size() elements from both. Built [.PDF] against [.PDF, .TXT] looks
    // up only .TXT, while [.TXT] alone starts over.
    const bool extendsBuilt = m_built.size() <= FExtensions.size() &&
                              std::equal(m_built.begin(), m_built.end(), FExtensions.begin());
    if (!extendsBuilt) {
        FImages.clear();
        FDescriptions.clear();
        m_built.clear();
    }
    for (qsizetype i = m_built.size(); i < FExtensions.size(); ++i) {
        // info refers into the shared cache, where a later insert may move entries, so its values
        // are copied out before the next look-up.
        const TypeInfo& info = typeInfo(FExtensions[i]);
        FDescriptions.append(info.name);
        FImages.append(info.icon);
        m_built.append(FExtensions[i]);
    }
}

QString TFileAssociationDetails::typeNameFor(const QString& extension) {
    return typeInfo(extension).name;
}

QIcon TFileAssociationDetails::iconFor(const QString& extension) {
    return typeInfo(extension).icon;
}

} // namespace pv::view
