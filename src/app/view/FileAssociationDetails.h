#pragma once
// TFileAssociationDetails: the icon and type name of each file extension of a file list,
// looked up by extension alone (no file is touched), in the order the entries were added,
// so that icon k belongs to the k-th entry of the list that owns the object.

#include <QIcon>
#include <QList>
#include <QSize>
#include <QStringList>

namespace pv::view {

class TFileAssociationDetails {
public:
    // Create: the icon size follows the screen resolution (see iconSizeForDpi).
    explicit TFileAssociationDetails(int dpi = 96);
    ~TFileAssociationDetails();
    TFileAssociationDetails(const TFileAssociationDetails&) = delete;
    TFileAssociationDetails& operator=(const TFileAssociationDetails&) = delete;

    // Up to 120 dpi 24 pixels, 121 to 191 32 pixels, 192 and more 48 pixels.
    static int iconSizeForDpi(int dpi);

    const QList<QIcon>& Images() const { return FImages; }
    const QStringList& Extensions() const { return FExtensions; }
    const QStringList& Descriptions() const { return FDescriptions; }
    QSize iconSize() const { return QSize(m_iconSize, m_iconSize); }

    // The extension of the file name (from its last dot, dot included); none without a dot.
    void AddFile(const QString& FileName);
    // Appends the extension in upper case unless it is empty or blank; duplicates are kept.
    void AddExtension(const QString& Extension);
    // Empties the extension list only; icons and descriptions stay until the next rebuild.
    void Clear();
    // Brings Images and Descriptions in step with Extensions. Extensions added since the last
    // rebuild are appended; a list that changed otherwise is rebuilt from the start.
    void GetFileIconsAndDescriptions();

    // Type name and icon of one extension (".pdf"), from the MIME database and icon theme.
    static QString typeNameFor(const QString& extension);
    static QIcon iconFor(const QString& extension);

private:
    QList<QIcon> FImages;
    QStringList FExtensions;
    QStringList FDescriptions;
    QStringList m_built; // the extensions Images and Descriptions were made from
    int m_iconSize = 24;
};

// Makes sure an icon theme with file-type icons is in force ("breeze" from /usr/share/icons
// when no theme was chosen).
void ensureIconTheme();

} // namespace pv::view
