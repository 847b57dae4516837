#pragma once
// TDBSetFrm, the dialog "DB設定": the database host and file (with the path history
// "$DBFilePath.Txt"), the server connection's user name and password (the password goes to
// the Secret Service, never to the settings file), the registration of the server's network
// service in the services file, and OK / Cancel / Close with the switch of the database.

#include "app/dbsettings/DatabaseSwitcher.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pv::dbsettings_ui {

inline const QString kDialogCaption = QStringLiteral("DB設定");

class TDBSetFrm : public QDialog {
    Q_OBJECT
public:
    TDBSetFrm(QWidget* parent, pv::ui::PartContext& context, DatabaseHooks hooks);

    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* LabelUser = nullptr;
    QLineEdit* EditUser = nullptr;
    QLabel* LabelPassword = nullptr;
    QLineEdit* EditPassword = nullptr;
    QPushButton* BitBtn3 = nullptr; // OK
    QPushButton* BitBtn2 = nullptr; // Cancel
    QPushButton* BitBtn1 = nullptr; // Close

    void okClicked();
    void cancelClicked();
    void registerService();
    void readServices(); // the registration status (Button2 re-reads after a registration)
    void chooseFile();
    // Enter or leaving the box with a text: the text goes into the history; Enter on an
    // empty box deletes the entry last chosen from the list.
    void historyEnter();
    QStringList history() const;
    // The outcome of the last OK (tests).
    pv::dbsettings::SwitchKind lastOutcome() const { return m_lastOutcome; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void colourNotes();
    pv::ui::PartContext& m_ctx;
    DatabaseHooks m_hooks;
    pv::dbsettings::DatabaseChoice m_atOpening;
    QString m_servicesPath;
    pv::dbsettings::SwitchKind m_lastOutcome = pv::dbsettings::SwitchKind::Unchanged;
    bool m_historySaved = false;
};

// The index of the history entry last chosen from the drop-down list; kept for the whole run.
int& lastChosenHistoryIndex();

} // namespace pv::dbsettings_ui
