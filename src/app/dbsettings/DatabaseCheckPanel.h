#pragma once
// The connection check at the bottom of the page "DB File処理": a host (Edit9) and a
// database file (Edit10, "・・・" Button20) tried on a temporary connection by "接続check"
// (Button19). Nothing changes unless the check succeeds and the user then agrees to use
// that database, which switches to it like the settings dialog's OK.

#include "app/dbsettings/DatabaseSwitcher.h"

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace pv::dbsettings_ui {

inline const QString kUseCheckedDatabase = QStringLiteral("このデータベースに切り替えますか?");

class DatabaseCheckPanel : public QWidget {
    Q_OBJECT
public:
    DatabaseCheckPanel(QWidget* parent, pv::ui::PartContext& context, DatabaseHooks hooks);

    QLineEdit* Edit9 = nullptr;
    QLineEdit* Edit10 = nullptr;
    QPushButton* Button20 = nullptr;
    QPushButton* Button19 = nullptr;

    void Button19Click();
    void Button20Click();

private:
    pv::ui::PartContext& m_ctx;
    DatabaseHooks m_hooks;
};

} // namespace pv::dbsettings_ui
