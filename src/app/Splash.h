#pragma once
// TFrmSplush: the borderless 297 x 297 splash window shown while the windows are built.
// It applies the style of the settings file first, then shows "Postvault.jpg" from the
// executable's folder (an empty window when the picture is missing).

#include <QWidget>

class QLabel;

namespace pv::app {

class TFrmSplush : public QWidget {
    Q_OBJECT
public:
    explicit TFrmSplush(QWidget* parent = nullptr);
    QLabel* Image1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// The Theme number of the settings file the start would use (0 when unreadable).
int themeOfSettingsFile();

} // namespace pv::app
