#pragma once
// The search dialog TDBSelectFrm ("DB検索") and DBSelectExecute, the search action's run of
// it. The dialog collects a date range, subject and sender patterns (editable drop-down
// boxes with a history of 20 entries) and body keyword lines, keeps the histories and the
// lines in three side files of the data folder, and on OK hands the list a row filter built
// by core's BuildSearchFilter. It reaches the rest of the window only through
// SearchDialogHooks; it never sees the main window.

#include "app/session/PartContext.h"
#include "core/base/TextCodec.h"
#include "core/search/SearchFilter.h"

#include <QDate>
#include <QDialog>
#include <functional>

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace pv::app {

class Prompt;

struct SearchDialogHooks {
    std::function<int()> screenDpi; // horizontal pixels per inch (the screen's when empty)
    std::function<QDate()> today;   // the current date (the clock's when empty)
    // Narrows the stored-message list with the filter of OK.
    std::function<void(const search::SearchFilter&)> applyFilter;

    std::function<bool()> listOpen;
    std::function<void()> openList;             // runs DBConnect
    std::function<void(bool)> setSearchChecked; // the DBSelect action's check mark
    std::function<void(bool)> setMainStaysOnTop;
    std::function<void()> showListPage; // the last page of the main page control
};

// The dialog's controls, for the rules and the tests.
struct SearchDialogControls {
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8;
    QDateEdit *DateTimePicker1, *DateTimePicker2;
    QComboBox *ComboBox1, *ComboBox2;
    QPlainTextEdit* Memo1;
    QPushButton* Button1;
    QGroupBox* RadioGroup1;
    QRadioButton *RadioOr, *RadioAnd;
    QPushButton *BitBtn4, *BitBtn1, *BitBtn2, *BitBtn3;
};

class TDBSelectFrm : public QDialog {
public:
    // context: the data folder (the three side files), the prompt, the parameters
    // "FromDate", "ToDate", "Subject", "SenderName" and DSelRGIdx (RadioGroup1's index).
    TDBSelectFrm(pv::ui::PartContext& context, const SearchDialogHooks& hooks,
                 QWidget* parent = nullptr);

    const SearchDialogControls& controls() const { return c; }

    // DBSelectExecute steps 4 to 6: the dates and patterns from the parameters, and the
    // values remembered for Cancel.
    void showParameters();
    // Step 8, after the dialog has closed by any button: the parameters from what it shows.
    void storeParameters();
    // The closing work: the three side files written, DSelRGIdx kept.
    void saveSideFiles();

    // The width rules, public for the tests.
    double scale() const;
    int Width_org = 0;
    int Subject_StrNum = 0;
    int Sender_StrNum = 0;
    QDate old_FromDate, old_ToDate;
    QString old_SubStr, old_SndNameStr;

    // The history rule (AddToHistory) on one combo box.
    static void AddToHistory(QComboBox* box, int limit);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void build();
    void loadSideFiles();
    void BuildSearchFilter();
    void cancelValues();
    void toggleWidth();
    void keepOnScreen(); // the whole dialog inside the screen's available area
    void historyEnter(QComboBox* box, int& chosen);
    void setArrow(bool narrowing);
    Prompt& ask() const;
    QDate today() const;

    pv::ui::PartContext& m_ctx;
    SearchDialogHooks h;
    SearchDialogControls c{};
    base::TextFileEncoding m_subjectEncoding, m_senderEncoding, m_bodyEncoding;
    bool m_closing = false;
};

// The search action: runs the dialog modally with the steps around it.
void DBSelectExecute(pv::ui::PartContext& context, const SearchDialogHooks& hooks,
                     QWidget* mainWindow);

} // namespace pv::app
