#pragma once

// The settings window, TForm1 («Настройки»), and its controls by their kept names:
//   Capt, Zakr     the caption strip and its "x"
//   PageControl1   the pages:
//     TabSheet3 «Тарифы»: GroupBox7 with Table, the tariffs (a row each: «Дневной», «Вечерний», «Ночной»,
//       «Суббота», «Воскресенье»; columns: the name, «Начало (ч:м:с)», «Тариф»); CheckBox6 and CheckBox9,
//       the Saturday and Sunday switches, lie in the start cells of their rows
//     TabSheet1 «Интерфейс»: GroupBox1 with Label2 «Цветовая схема:» and ComboBox1, the schemes; GroupBox3
//       with CheckBox7 the money panel, CheckBox8 the time panel, CheckBox1 the status bar, CheckBox2 the
//       moving caption, CheckBox10 the traffic
//     TabSheet2 «Программа»: GroupBox4 with Label3 and Spin, the checkpoint interval in seconds, and the
//       buttons Panel8 (1 second) and Panel7 (60 seconds); GroupBox2 with CheckBox3 the warning dialogs,
//       CheckBox4 start at login, CheckBox5 the window shown at start
//   Panel3         the hint panel: Panel4 holds Label1, the hint of the control under the mouse
//   Panel1         the button row: Panel2 «ОК», Panel5 «Отмена», Panel6 «Применить»

#include "core/ReadOption/Option.h"
#include "gui/ReadOption/Apply.h"
#include "gui/controls/TBorderlessWindow.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QTabWidget;

namespace dialmera {

struct Services;
class WindowSystem;
class TLabel;
class TPanel;
class TSpinEdit;
class TStringGrid;

// The settings window: tariffs, look and program options, with a hint panel and the button row.
class TForm1 : public TBorderlessWindow {
    Q_OBJECT
public:
    explicit TForm1(WindowSystem& windowSystem);

    // The other windows and the platform services, which applying and saving the settings reach.
    void Attach(const TWindows& windows, Services& services);

    // The hint texts.
    static const QString TableHint, SchemeHint, PanelsHint, MovingCaptionHint, ConfirmHint, AutostartHint,
        ShowAtStartHint, TrafficHint, IntervalHint, PerMinuteHint, PerSecondHint, OkHint, CancelHint, ApplyHint;

    TLabel* Capt;
    TPanel* Zakr;
    QTabWidget* PageControl1;
    QWidget* TabSheet3;
    QGroupBox* GroupBox7;
    TStringGrid* Table;
    QCheckBox* CheckBox6;
    QCheckBox* CheckBox9;
    QWidget* TabSheet1;
    QGroupBox* GroupBox1;
    TLabel* Label2;
    QComboBox* ComboBox1;
    QGroupBox* GroupBox3;
    QCheckBox* CheckBox7;
    QCheckBox* CheckBox8;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QCheckBox* CheckBox10;
    QWidget* TabSheet2;
    QGroupBox* GroupBox4;
    TLabel* Label3;
    TSpinEdit* Spin;
    TPanel* Panel8;
    TPanel* Panel7;
    QGroupBox* GroupBox2;
    QCheckBox* CheckBox3;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox5;
    TPanel* Panel3;
    TPanel* Panel4;
    TLabel* Label1;
    TPanel* Panel1;
    TPanel* Panel2;
    TPanel* Panel5;
    TPanel* Panel6;

    // The colours the last Apply gave this window: a default scheme written now copies them.
    TColorSchemeRec AppliedColors = DesignColors;

public slots:
    void ZakrMouseDown(Qt::MouseButton button);
    void ZakrMouseUp(Qt::MouseButton button);
    // Editing, hints and saving of the settings.
    void FormShow();
    void FormKeyUp(int key) override;
    void PageControl1MouseMove();
    // The key filter of the tariff grid: key becomes the character that goes on, or null to drop it.
    void TableKeyPress(QChar& key);
    void TableMouseMove();
    void CheckBox6Click();
    void CheckBox9Click();
    void Label2MouseMove();
    void CheckBox1MouseMove();
    void CheckBox2MouseMove();
    void CheckBox3MouseMove();
    void CheckBox4MouseMove();
    void CheckBox5MouseMove();
    void CheckBox10MouseMove();
    void GroupBox4MouseMove();
    void Panel8MouseDown(Qt::MouseButton button);
    void Panel8MouseMove();
    void Panel8MouseUp(Qt::MouseButton button);
    void Panel7MouseDown(Qt::MouseButton button);
    void Panel7MouseMove();
    void Panel7MouseUp(Qt::MouseButton button);
    void Panel2MouseDown(Qt::MouseButton button);
    void Panel2MouseMove();
    void Panel2MouseUp(Qt::MouseButton button);
    void Panel5MouseDown(Qt::MouseButton button);
    void Panel5MouseMove();
    void Panel5MouseUp(Qt::MouseButton button);
    void Panel6MouseDown(Qt::MouseButton button);
    void Panel6MouseMove();
    void Panel6MouseUp(Qt::MouseButton button);

protected:
    void showEvent(QShowEvent* event) override;
    // Ctrl+Tab and Ctrl+PageDown show the next page, Ctrl+Shift+Tab and Ctrl+PageUp the one before,
    // whichever control has the focus; Enter and Esc as the window's own keys.
    bool PreviewKey(QKeyEvent* event) override;

private:
    // The controls, in the steps that make them: the hint panel above the button row (the page control
    // docks between them and the caption strip); then each page, "Тарифы", "Интерфейс", "Программа".
    void BuildLayout();
    void BuildHintAndButtons();
    void BuildTariffsPage();
    void BuildInterfacePage();
    void BuildProgramPage();
    void BindHandlers();
    // Names and roles for assistive tools, and the order in which Tab goes round the controls.
    void DescribeControls();
    void StepPage(int step);
    void KeepBlanksUnderTheSpin();
    void Hint(const QString& text);
    // "ОК", "Применить" and Enter.
    TSaveResult Save();

    TWindows Windows;
    Services* Svc = nullptr;
};

} // namespace dialmera
