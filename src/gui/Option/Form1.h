#pragma once

#include "controls/TBorderlessWindow.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QSpinBox;
class QTabWidget;

namespace dialmera {

class TLabel;
class TPanel;
class TStringGrid;

// The settings window: tariffs, look and program options, with a hint panel and the button row.
class TForm1 : public TBorderlessWindow {
    Q_OBJECT
public:
    TForm1();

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
    QWidget* TabSheet2;
    QGroupBox* GroupBox4;
    TLabel* Label3;
    QSpinBox* Spin;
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

public slots:
    void ZakrMouseDown(Qt::MouseButton button);
    void ZakrMouseUp(Qt::MouseButton button);
    // Editing, hints and saving of the settings.
    void FormShow();
    void FormKeyUp(int key);
    void PageControl1MouseMove();
    void TableKeyPress(int key);
    void TableMouseMove();
    void CheckBox6Click();
    void CheckBox9Click();
    void Label2MouseMove();
    void CheckBox1MouseMove();
    void CheckBox2MouseMove();
    void CheckBox3MouseMove();
    void CheckBox4MouseMove();
    void CheckBox5MouseMove();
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

private:
    void BuildLayout();
    void BindHandlers();
};

} // namespace dialmera
