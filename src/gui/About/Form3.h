#pragma once

// The About window, TForm3 («О программе»), and its controls by their kept names:
//   Capt, Zakr   the caption strip and its "x"
//   GroupBox1    the frame: Image1 the picture, Label6 the name and version, Label1 the author, Label2 the
//                web link, Label5 the mail link, Label3 the language and library, Label4 the year
//   Panel2       «ОК»

#include "gui/controls/TBorderlessWindow.h"

class QGroupBox;

namespace dialmera {

class Desktop;
class WindowSystem;
class TLabel;
class TPanel;

// The About window: the program's name and version, a picture, the author, the web and mail links.
class TForm3 : public TBorderlessWindow {
    Q_OBJECT
public:
    // The link labels show these as their texts; the web link opens the address over https.
    static constexpr const char* HomePageAddress = "dialmera.example.org";
    static constexpr const char* MailAddress = "dialmera@example.org";

    TForm3(Desktop& desktop, WindowSystem& windowSystem);

    TLabel* Capt;
    TPanel* Zakr;
    TPanel* Panel2;
    QGroupBox* GroupBox1;
    TLabel* Image1;
    TLabel* Label6;
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label5;
    TLabel* Label3;
    TLabel* Label4;

public slots:
    void ZakrMouseDown(Qt::MouseButton button);
    void ZakrMouseUp(Qt::MouseButton button);
    void Panel2MouseDown(Qt::MouseButton button);
    void Panel2MouseUp(Qt::MouseButton button);
    void FormKeyUp(int key) override;
    void Label2Click();
    void Label5Click();
    void Label2MouseMove();
    void Label5MouseMove();
    void GroupBox1MouseMove();

private:
    void BuildLayout();
    void BindHandlers();
    void DrawPicture();

    Desktop& Shell;
};

} // namespace dialmera
