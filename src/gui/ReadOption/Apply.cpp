#include "gui/ReadOption/Apply.h"

#include "core/ReadOption/Option.h"
#include "core/ReadOption/TariffInput.h"
#include "core/common/Errors.h"
#include "core/common/Texts.h"
#include "gui/About/Form3.h"
#include "gui/Interfase/Form2.h"
#include "gui/Option/Form1.h"
#include "gui/controls/Colors.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TSpinEdit.h"
#include "gui/controls/TStringGrid.h"
#include "platform/Autostart.h"
#include "platform/Dialogs.h"
#include "platform/InstanceGuard.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>

namespace dialmera {

namespace {

const QString On = QStringLiteral("Включено");
const QString Off = QStringLiteral("Отключено");

void SetBase(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, color);
    p.setColor(QPalette::Button, color);
    w->setPalette(p);
}

// The names as the list shows them, each with the name of its file.
void ShowSchemeList(TForm1& f) {
    f.ComboBox1->clear();
    for (qsizetype i = 0; i < Settings->SchemeList.size(); ++i)
        f.ComboBox1->addItem(Settings->SchemeList[i], Settings->SchemeFiles.value(i, Settings->SchemeList[i]));
    f.ComboBox1->setCurrentIndex(Settings->SchemeIndex);
}

// Why a chosen scheme was not stored.
QString SchemeKeptText(const QString& name) {
    if (CutSchemeName(name) != name)
        return QStringLiteral("Цветовую схему «%1» нельзя выбрать: её название длиннее %2 знаков. Остальные "
                              "настройки сохранены. Переименуйте файл схемы «%3» так, чтобы в названии было не "
                              "больше %2 знаков, и её можно будет выбрать.")
            .arg(name)
            .arg(TOptionRec::NameCapacity)
            .arg(name + QString::fromLatin1(TOption::SchemeSuffix));
    return QStringLiteral("Цветовую схему «%1» нельзя выбрать: в её названии есть знаки не из кириллицы и "
                          "латиницы. Остальные настройки сохранены. Переименуйте файл схемы, чтобы её можно было "
                          "выбрать.")
        .arg(name);
}

// The settings window's controls from the settings.
void FillSettingsWindow(TForm1& f) {
    const TOption& s = *Settings;
    const QString names[] = {QStringLiteral("Название тарифа"), QStringLiteral("Дневной"),
                             QStringLiteral("Вечерний"),        QStringLiteral("Ночной"),
                             QStringLiteral("Суббота"),         QStringLiteral("Воскресенье")};
    for (int row = 0; row < 6; ++row)
        f.Table->SetCell(0, row, names[row]);
    f.Table->SetCell(1, 0, QStringLiteral("Начало (ч:м:с)"));
    f.Table->SetCell(2, 0, QStringLiteral("Тариф"));
    const TDateTime starts[] = {s.DayStart, s.EveningStart, s.NightStart};
    const double prices[] = {s.DayPrice, s.EveningPrice, s.NightPrice, s.SaturdayPrice, s.SundayPrice};
    for (int i = 0; i < 3; ++i)
        f.Table->SetCell(1, i + 1, LongTimeText(starts[i]));
    for (int i = 0; i < 5; ++i)
        f.Table->SetCell(2, i + 1, MoneyText(prices[i]));

    f.CheckBox6->setChecked(TOptionRec::On(s.SaturdayOn));
    f.CheckBox6->setText(f.CheckBox6->isChecked() ? On : Off);
    f.CheckBox9->setChecked(TOptionRec::On(s.SundayOn));
    f.CheckBox9->setText(f.CheckBox9->isChecked() ? On : Off);

    f.CheckBox1->setChecked(TOptionRec::On(s.ShowStatusBar));
    f.CheckBox2->setChecked(TOptionRec::On(s.MovingCaption));
    f.CheckBox3->setChecked(TOptionRec::On(s.ConfirmActions));
    f.CheckBox4->setChecked(TOptionRec::On(s.StartWithWindows));
    f.CheckBox5->setChecked(TOptionRec::On(s.ShowWindowAtStart));
    f.CheckBox7->setChecked(TOptionRec::On(s.ShowCostPanel));
    f.CheckBox8->setChecked(TOptionRec::On(s.ShowTimePanel));
    f.CheckBox10->setChecked(s.ShowTraffic());

    // The spin keeps within its bounds: 0 shows as 1, above 60 as 60.
    f.Spin->setValue(s.SaveInterval);
}

// Every window in the scheme's colours, control by control.
void Paint(const TWindows& w, const TColorSchemeRec& c) {
    const QColor captionText = SchemeColor(c.CaptionTextColor);
    const QColor caption = SchemeColor(c.CaptionColor);
    const QColor window = SchemeColor(c.WindowColor);
    const QColor panel = SchemeColor(c.PanelColor);
    const QColor button = SchemeColor(c.ButtonColor);

    // Every window: its colour, its text, its caption strip and its close button.
    for (TBorderlessWindow* form : {static_cast<TBorderlessWindow*>(w.Form1), static_cast<TBorderlessWindow*>(w.Form2),
                                    static_cast<TBorderlessWindow*>(w.Form3)}) {
        form->SetWindowColor(window);
        form->SetTextColor(caption);
        auto* capt = form->findChild<TLabel*>(QStringLiteral("Capt"));
        capt->SetOpaque(caption);
        capt->SetFontColor(captionText);
        auto* zakr = form->findChild<TPanel*>(QStringLiteral("Zakr"));
        zakr->SetColor(button);
        zakr->SetFontColor(caption);
    }

    TForm1& f1 = *w.Form1;
    f1.Panel4->SetColor(panel);
    SetBase(f1.Spin, button);
    SetBase(f1.ComboBox1, panel);
    // The open list as the closed one, its chosen entry drawn as the caption strip is.
    QAbstractItemView* list = f1.ComboBox1->view();
    QPalette items = list->palette();
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button})
        items.setColor(role, panel);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        items.setColor(role, caption);
    items.setColor(QPalette::Highlight, caption);
    items.setColor(QPalette::HighlightedText, ReadableOn(caption, captionText));
    list->setPalette(items);
    list->window()->setPalette(items);
    f1.Table->SetFixedColor(button);
    f1.AppliedColors = c;

    TForm2& f2 = *w.Form2;
    f2.Rashod->SetColor(panel);
    f2.Panel1->SetColor(panel);
    f2.Result->SetColor(panel);
    f2.TrafficPanel->SetColor(panel);
    f2.Svernut->SetColor(button);
    f2.Svernut->SetFontColor(caption);
    f2.PaintDatePicker(caption, captionText, button, window);
    f2.StatusBar->SetFontColor(caption);
    f2.Table->SetFixedColor(button);
}

} // namespace

void RepaintSettings(const TWindows& w) {
    Paint(w, Settings->Colors);
}

void Apply(const TWindows& w, Autostart& autostart) {
    // The settings file, the scheme list and the scheme's colours; the list shows what was found even
    // when the scheme itself cannot be read.
    try {
        Settings->Load(w.Form1->AppliedColors);
    } catch (...) {
        ShowSchemeList(*w.Form1);
        throw;
    }
    ShowSchemeList(*w.Form1);

    // Start at login.
    autostart.Set(TOptionRec::On(Settings->StartWithWindows), QCoreApplication::applicationFilePath());

    // The settings window.
    FillSettingsWindow(*w.Form1);

    // Colours.
    Paint(w, Settings->Colors);

    // The bottom panels, stacked from the bottom edge as the status bar, the time panel, the money
    // panel; the table takes what the hidden ones leave.
    TForm2& f2 = *w.Form2;
    f2.Rashod->setVisible(TOptionRec::On(Settings->ShowCostPanel));
    f2.Result->setVisible(TOptionRec::On(Settings->ShowTimePanel));
    f2.StatusBar->setVisible(TOptionRec::On(Settings->ShowStatusBar));
    f2.Docks()->activate();
    // The traffic's column and panel: the window grows by them, and shows them filled at once.
    f2.ShowTraffic(Settings->ShowTraffic());

    // The moving caption starts again from its beginning, or stands still.
    f2.CaptionMoves = TOptionRec::On(Settings->MovingCaption);
    if (f2.CaptionMoves) {
        f2.MovingText = QStringLiteral(" Dialmera    ");
        // While the window is hidden its caption rests; showing it starts the timer.
        if (f2.isVisible())
            f2.Timer1->start();
    } else {
        f2.Timer1->stop();
        f2.Capt->SetText(QStringLiteral("   Dialmera"));
    }
}

TSaveResult SaveFromWindow(const TWindows& w, Autostart& autostart, Dialogs& dialogs, InstanceGuard& guard) {
    TForm1& f = *w.Form1;
    f.Table->CommitEdit();
    // Read into a copy: refused or unwritten values never reach the running program.
    TOption edited = *Settings;
    try {
        edited.DayStart = StrToTime(f.Table->Cell(1, 1));
        edited.DayPrice = SavedPrice(f.Table->Cell(2, 1));
        edited.EveningStart = StrToTime(f.Table->Cell(1, 2));
        edited.EveningPrice = SavedPrice(f.Table->Cell(2, 2));
        edited.NightStart = StrToTime(f.Table->Cell(1, 3));
        edited.NightPrice = SavedPrice(f.Table->Cell(2, 3));
        edited.SaturdayOn = f.CheckBox6->isChecked() ? 1 : 0;
        edited.SaturdayPrice = SavedPrice(f.Table->Cell(2, 4));
        edited.SundayOn = f.CheckBox9->isChecked() ? 1 : 0;
        edited.SundayPrice = SavedPrice(f.Table->Cell(2, 5));
    } catch (const EConvertError&) {
        dialogs.Message(&f, TariffsRefusal());
        return TSaveResult::Refused;
    }
    if (!NightStartAccepted(edited.DayStart, edited.EveningStart, edited.NightStart)) {
        dialogs.Message(&f, NightStartRefusal(edited.DayStart, edited.EveningStart));
        return TSaveResult::Refused;
    }

    // A name the settings file cannot hold is never stored in a changed form: the file keeps the scheme it
    // named, everything else is saved, and the user is told.
    const QString scheme = f.ComboBox1->currentIndex() >= 0 ? f.ComboBox1->currentData().toString() : QString();
    const bool schemeKept = !edited.SetCurrentScheme(scheme);
    const auto flag = [](const QCheckBox* box) { return static_cast<std::uint8_t>(box->isChecked() ? 1 : 0); };
    edited.ShowStatusBar = flag(f.CheckBox1);
    edited.ShowCostPanel = flag(f.CheckBox7);
    edited.ShowTimePanel = flag(f.CheckBox8);
    edited.MovingCaption = flag(f.CheckBox2);
    edited.ConfirmActions = flag(f.CheckBox3);
    edited.StartWithWindows = flag(f.CheckBox4);
    edited.ShowWindowAtStart = flag(f.CheckBox5);
    edited.SaveInterval = static_cast<std::uint8_t>(f.Spin->Value());
    edited.SetShowTraffic(f.CheckBox10->isChecked());

    // A start that went without the data lock takes it before its first write, or writes nothing.
    if (const QString refusal = guard.RefuseDataWrite(QStringLiteral("Настройки не изменены.")); !refusal.isEmpty()) {
        dialogs.Error(&f, refusal);
        return TSaveResult::Failed;
    }
    try {
        edited.Save();
    } catch (const EDialmeraError& e) {
        dialogs.Error(&f, e.Message() + QStringLiteral(" Настройки не изменены."));
        return TSaveResult::Failed;
    }
    *Settings = edited;
    TSaveResult result = TSaveResult::Saved;
    try {
        Apply(w, autostart);
    } catch (const EDialmeraError& e) {
        dialogs.Error(&f, e.Message());
        result = TSaveResult::Failed;
    }
    // Also when the kept scheme itself cannot be read: its read error alone would not say why the choice
    // was not stored.
    if (schemeKept)
        dialogs.Message(&f, SchemeKeptText(scheme));
    return result;
}

} // namespace dialmera
