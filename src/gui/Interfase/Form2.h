#pragma once

// The main window, TForm2, and its controls by their kept names, from the top down:
//   Capt        the caption strip ("Dialmera", moving while Timer1 runs); Svernut "-" and Zakr "x" on it
//   SisMenu     the menu bar: MFile «Файл», MEdit «Правка», MInform «Справка»
//   N1          the drop-down under a title, two items: N2 (its text Label3) above N3 (its text Label2);
//               «Файл»: «Обновление и дополнение», «Закрыть окно [Esc]»; «Правка»: «Удалить >>»,
//               «Настройка»; «Справка»: «Помощь [F1]», «О программе»
//   N4          the submenu of «Удалить»: N6 «Строку [Del]», N7 «Данные за день», N5 «Данные за месяц»
//               below N7, N8 «Данные за год»
//   Panel1      «Выберите число:» with the date picker DateTime
//   Table       the day table: one row a connection, the running one included
//   Rashod      the money panel: Label5 the day's money, Label6 the month's
//   Result      the time panel: Label1 the day's time, Label4 the month's
//   TrafficPanel the traffic panel: Label7 the day's traffic, Label8 the month's; shown, with the table's
//               column «Трафик», only while the settings ask for the traffic
//   StatusBar   «Подключения нет», or the running connection's time and money; Panel2 divides it
//   PopupMenu1  the tray icon's menu: N21 «Открыть Dialmera», N10 «Обновление и дополнение», N9 «Справка»,
//               N31 «Выход»
//   MainTimer   the monitor's tick, twice a second; TrayGrace the wait for a tray that went away
// Its unit is split by concern: Form2Layout (the controls), Form2Menus, Form2DayView (the table and the
// totals), Form2Monitor (the tick), Form2Deletions; TForm2 owns every handler.

#include "core/Interfase/ConnectionRec.h"
#include "core/Interfase/CostTexts.h"
#include "core/Interfase/TimeTotals.h"
#include "core/Interfase/Traffic.h"
#include "core/Limits/LimitWatch.h"

#include "core/common/Errors.h"
#include "gui/controls/TBorderlessWindow.h"
#include "platform/Services.h"
#include <QPointer>

#include <QString>
#include <cstdint>
#include <deque>
#include <optional>

class QAction;
class QDateEdit;
class QMenu;
class QTimer;

namespace dialmera {

class TForm1;
class TForm3;
class TLabel;
class TPanel;
class TStringGrid;
struct TDatePeriod;

// The main window: the day table with its totals, the status bar of the running connection, the panel
// menus, and the tray icon through which the program lives while the window is hidden.
class TForm2 : public TBorderlessWindow {
    Q_OBJECT
public:
    static constexpr const char* UpdatePageAddress = "https://dialmera.example.org/update";
    static constexpr const char* HelpFileName = "help.chm";

    explicit TForm2(Services& services);
    ~TForm2() override;

    // The settings and About windows, created after this one.
    void AttachWindows(TForm1* settingsWindow, TForm3* aboutWindow);

    // The date picker and its drop-down calendar in a scheme's colours: the window's text, the caption
    // strip's text, the buttons' colour (the field and the calendar's title) and the window's colour (the
    // month).
    void PaintDatePicker(const QColor& text, const QColor& captionText, const QColor& button, const QColor& window);

    // Applies the saved settings to all three windows (only reads them while the others are not attached).
    // Throws EInOutError.
    void ApplySettings();

    // Shows the traffic, or no longer: the table's column «Трафик», the traffic panel under the time panel,
    // and the running connection's traffic in the status bar. The window grows by the column and the panel,
    // so that the table keeps its rows, and everything is shown filled at once.
    void ShowTraffic(bool on);
    bool TrafficShown() const { return Traffic; }
    static constexpr int TrafficColumnWidth = 75;

    // Controls, by their layout names.
    TLabel* Capt;
    TPanel* SisMenu;
    TPanel* MFile;
    TPanel* MEdit;
    TPanel* MInform;
    TPanel* Panel1;
    QDateEdit* DateTime;
    TStringGrid* Table;
    TPanel* Rashod;
    TLabel* Label5;
    TLabel* Label6;
    TPanel* Result;
    TLabel* Label1;
    TLabel* Label4;
    TPanel* TrafficPanel;
    TLabel* Label7;
    TLabel* Label8;
    TPanel* StatusBar;
    TPanel* Panel2;
    TPanel* Svernut;
    TPanel* Zakr;
    TPanel* N1;
    TPanel* N2;
    TLabel* Label3;
    TPanel* N3;
    TLabel* Label2;
    TPanel* N4;
    TPanel* N6;
    TPanel* N7;
    TPanel* N5;
    TPanel* N8;
    QTimer* Timer1;
    QTimer* MainTimer;
    // Runs from the moment the tray went for TrayGoneGrace: a tray that has not come back by then leaves
    // the hidden window on the screen (TrayGraceTimer).
    QTimer* TrayGrace;
    QMenu* PopupMenu1;
    QAction* N21;
    QAction* N10;
    QAction* N9;
    QAction* N31;

    // Panel-menu state.
    TPanel* CurrentMenu = nullptr;
    TPanel* CurrentItem = nullptr;
    TPanel* CurrentSubItem = nullptr;
    TPanel* HoverPanel = nullptr;
    std::uint8_t TopItemCommand = 0;
    std::uint8_t BottomItemCommand = 0;
    // The drop-down's texts under "Файл", which also name its items before any menu has been opened.
    static inline const QString FileUpperItem = QStringLiteral("  Обновление и дополнение  ");
    static inline const QString FileLowerItem = QStringLiteral("  Закрыть окно [Esc]            ");
    QString MovingText;
    bool CaptionMoves = true; // the moving caption is switched on

    // The keyboard's place in the open menus: the drop-down item and the submenu item it last picked
    // (the mouse picks them too, by moving over them).
    TPanel* KeyItem = nullptr;
    TPanel* KeySubItem = nullptr;
    bool MenusOpen() const;
    bool SubmenuOpen() const;

    bool FirstPaintDone = false;
    // The user has pressed a key or a button in one of the windows since the start: a notification area
    // that comes up later then leaves the window where the user has it.
    bool WindowUsed = false;
    // The window is on the screen only because no notification area held the icon (at start, or after the
    // tray went away): a tray that comes then takes it back, unless the user has used it meanwhile.
    bool ShownForNoTray = false;
    // A tray that comes back within this time (a panel's restart) finds the hidden window still hidden.
    static constexpr int TrayGoneGrace = 3000; // ms

    // Monitor state: the connection being timed.
    bool ConnectionActive = false;
    int SecondsSinceCheckpoint = 0;  // counted since the running record's start or its last checkpoint
    TDateTime ConnectionTime = 0;    // counted seconds, one second being 1/86400
    double ConnectionCost = 0;       // never rounded: its time's and its volume's
    double ConnectionTimeCost = 0;   // of its seconds
    double ConnectionVolumeCost = 0; // of its bytes, under mb_price
    TTraffic ConnectionTraffic{};    // bytes the link moved in the running record
    TTraffic ConnectionFree{};       // of those, the bytes moved in the free hours of free_traffic
    bool FreeWatched = false;        // free hours were set at a tick of the running record: its free share is kept
    TConnectionRec CurrentConnection{};
    // Records whose last checkpoint could not be written when their timing ended (a full disk), oldest
    // first: held here and written, checkpoint and then journal, as soon as the disk takes them.
    std::deque<TConnectionRec> UnsavedRecords;
    std::deque<std::optional<TTraffic>> UnsavedTraffic; // each one's traffic, in the same order
    std::deque<std::optional<TTraffic>> UnsavedFree;    // and its free share
    // The running record's traffic, once a reading of the link's counters has been taken for it; unknown
    // before (and so for a record whose counters could never be read).
    std::optional<TTraffic> RunningTraffic() const;
    // Its share of free hours, kept while they are set.
    std::optional<TTraffic> RunningFree() const;
    bool TrafficKnown = false;

    // Local time that moves against the steady clock by more than this between two ticks has been set:
    // the record ends there and another one starts, as at midnight.
    static constexpr std::int64_t ClockStepMs = 3000;
    // A steady-clock gap this long between two ticks, with the awake clock standing still, is a sleep.
    static constexpr std::int64_t SleepMs = 2000;

    // The day view has been filled from the journal since the start: until then the table and the totals
    // show nothing (the start fills them once the tray icon is up), and the monitor writes no figures there.
    bool DayViewReady = false;

    // Totals of the picked day and of its month, as the last rebuild left them.
    THoursCounter DayHours = 0;
    TDateTime DayTime = 0;
    THoursCounter MonthHours = 0;
    TDateTime MonthTime = 0;
    double DayCost = 0;
    double MonthCost = 0;
    // Read only while the traffic is shown.
    TTrafficSum DayTraffic;
    TTrafficSum MonthTraffic;

public slots:
    // Lifecycle.
    void FormCreate();
    void FormShow();
    void FormPaint();
    bool FormClose();
    void FormKeyDown(int key);
    void AppDeactivate();
    void WMTrayIcon(int mouseMessage);
    void N21Click();
    void N10Click();
    void N9Click();
    void N31Click();
    // What comes before the tray menu shows, however it is asked for: the main window to the front and
    // the settings window closed.
    void PrepareTrayMenu();
    // A notification area came up after the start: the program goes on as if it had started with one.
    void TrayAppeared();
    // The notification area went away: a window hidden in it comes back to the screen, unless the tray
    // returns within TrayGoneGrace (a panel's restart).
    void TrayGone();
    // The grace after the tray went is over: the window comes back unless a tray holds the icon again.
    void TrayGraceTimer();
    // Esc, the close button and "Закрыть окно [Esc]": hides the window to the tray, or, while there is
    // no notification area to bring it back from, minimises it.
    void HideMainWindow();

    // Chrome and panel menus.
    void CloseMenus();
    void CaptMouseMove();
    void SisMenuMouseDown();
    void SisMenuMouseMove();
    void MFileMouseDown();
    void MFileMouseMove();
    void MEditMouseDown();
    void MEditMouseMove();
    void MInformMouseDown();
    void MInformMouseMove();
    void Panel1MouseDown();
    void Panel1MouseMove();
    void DateTimeClick();
    void TableMouseDown();
    void TableMouseMove();
    void ResultMouseDown();
    void Label1MouseDown();
    void ZakrMouseDown(Qt::MouseButton button);
    void ZakrMouseUp(Qt::MouseButton button);
    void SvernutMouseDown(Qt::MouseButton button);
    void SvernutMouseUp(Qt::MouseButton button);
    void Label3MouseDown();
    void Label3MouseMove();
    void Label3MouseUp();
    void Label2MouseDown();
    void Label2MouseMove();
    void Label2MouseUp();
    void N6MouseDown();
    void N6MouseMove();
    void N6MouseUp();
    void N7MouseDown();
    void N7MouseMove();
    void N7MouseUp();
    void N5MouseDown();
    void N5MouseMove();
    void N5MouseUp();
    void N8MouseDown();
    void N8MouseMove();
    void N8MouseUp();
    void Timer1Timer();

    // Day view, monitor and deletions.
    void LoadDayView();
    // The start's last step: the day view and its totals, unless a rebuild has filled them already.
    void FillDayView();
    void DateTimeChange();
    void MainTimerTimer();
    void SaveCheckpoint();
    void DeleteSelectedRow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Esc, Delete and F1 run FormKeyDown whichever control has the focus, and go no further; while a
    // menu is open its keys go to the menus first.
    bool PreviewKey(QKeyEvent* event) override;

private:
    // The controls, in the steps that make them: the caption strip with the panel menus' titles; the date
    // picker over the day table; the money's and the time's totals; the status bar with the strip's buttons;
    // the drop-down and its submenu; the timers; the tray icon's menu.
    void BuildLayout();
    void BuildMenuBar();
    void BuildDayTable();
    void BuildTotals();
    void BuildStatusBar();
    void BuildDropDowns();
    void BuildTimers();
    void BuildTrayMenu();
    void StyleCalendar();
    void BindHandlers();
    // Names and roles for assistive tools, and the order in which Tab goes round the controls.
    void DescribeControls();

    // Panel-menu operations.
    void OpenMenu(TPanel* title);
    void PressItem(TPanel* item, TPanel*& ref);
    void ReleaseItem(TPanel* ref);
    void HoverItem(TPanel* panel);
    void FlattenHover();
    void TitleMouseDown(TPanel* title, const QString& upper, std::uint8_t upperCode, const QString& lower,
                        std::uint8_t lowerCode);
    void RunCommand(std::uint8_t code);

    // The menus by keyboard: F10 or Alt alone opens "Файл" (and closes open menus), Left and Right go
    // from title to title, Up and Down from item to item, Right or Enter on "Удалить" opens the submenu,
    // Left or Esc closes it, Enter runs an item, Esc closes the drop-down. True when the key was taken.
    bool MenuKey(QKeyEvent* event);
    void OpenTitleByKey(TPanel* title);
    void StepTitle(int step);
    void StepItem(int step);
    void PickItem(TPanel* item);
    void EnterItem();
    void CloseSubmenuByKey();
    void ToggleMenusByKey();
    bool AltAlone = false; // Alt is down and no other key has been pressed since

    // Deletions.
    void CloseDeletionMenus();
    bool ConfirmDeletion(const QString& question);
    void DeletePeriod(TDatePeriod (*periodOf)(TDateTime), int shownFrom, int shownLength, const QString& suffix);

    // Day view helpers.
    TDateTime PickedDate() const;
    bool PickedIsToday() const;
    void FillRow(int row, const TConnectionRec& rec, const std::optional<TTraffic>& traffic);
    void EmptyRow(int row);
    void AddRunningRow();
    // LoadDayView, then the running connection's row: what a change of the picked date does.
    void RebuildView();
    // Moves a checkpoint that is still in "Process" into the journal; returns why it failed, if it did.
    QString CommitPendingCheckpoint();
    // The rebuild's commit condition: the checkpoint stays only while a connection of today is timed.
    bool CommitConditionHolds() const;
    // What the start does first, before the layout and the monitor's first tick: the journal opened (made
    // when missing) and a checkpoint that an earlier run left committed, as the rebuild would; nothing is
    // read. Throws EInOutError.
    void CommitAtStart();
    // The table's headers and one empty row, no totals: the view before the start has filled it.
    void ShowViewNotReady();
    // Once no connection is timed, a record that waits in "Process" is committed, and the view rebuilt
    // with it; a failure is thrown, and the next tick tries again.
    void RetryCommit();
    void ShowMainWindow();
    void WatchForUse();
    QPointer<QObject> UseWatch;

    // The monitor's tick, step by step.
    void TakeDataLock();
    // Exactly one connection is up.
    void TimeTheLink();
    bool SameLinkAfterSleep(const TSteadyTime& steady) const;
    bool ClockStepped(const LocalMoment& local, const TSteadyTime& steady);
    void EndTiming(bool commitNow);
    void StartTiming(const LocalMoment& local, const TSteadyTime& steady);
    void CountDueSeconds(const LocalMoment& local, const TSteadyTime& steady);
    // Adds what the link moved since the last tick to the running record, to its free share in free hours.
    void CountTraffic(const LocalMoment& local);
    // The running record's money with its volume's, and the quota's notices.
    void PriceVolume();
    // What the running record's plan period counted before it, toward the quota.
    std::uint64_t CountedBefore();
    void ShowRunningConnection();
    void CheckpointWhenDue();
    // The day's and the month's totals with the running connection in them, where the picked day holds it.
    void ShowRunningTotals();
    void WatchLimits();
    void ShowLimitNotice(const TLimitNotice& notice);
    // Midnight or a set clock: the running record is closed with every second counted and committed; the
    // link, still up, goes on in a new record from the next tick.
    void CloseRecord();
    // SaveCheckpoint; a failure is noted for the tick's report, and the checkpoint stays owed.
    bool TryCheckpoint();
    // A record whose checkpoint is owed when its timing ends waits in memory.
    void KeepUnsaved();
    // Writes the records that wait in memory, in order; a failure is noted and tried again at the next tick.
    void WriteUnsavedRecords();
    void NoteWriteProblem(const QString& text);
    // What waits to be written, for the report.
    QString WaitingText() const;

    // A failure that lasts is reported once: its report stays open (and follows its text) while it lasts.
    struct TFailureLatch {
        QString Cause;
        QString Last; // the text reported last, while the failure lasts
    };
    // Runs a handler body; an error it raises is reported and the program goes on. With a latch, a failure
    // that lasts is reported once, and again only after the body has once run through.
    template <typename F> void Guarded(F&& body, TFailureLatch* latch = nullptr);
    void Report(const QString& text, TFailureLatch* latch);

    Services& S;
    bool NewRecord = false;      // the running record has not written its first checkpoint yet
    bool CommitWaiting = false;  // a commit failed: a record may wait in "Process"
    bool CheckpointOwed = false; // the running record's checkpoint was due and could not be written
    QString WriteProblem;        // the first write that failed in this tick
    // The link being timed, on the steady clock: its seconds count from its first tick on, across the
    // records that midnight and a set clock cut it into.
    struct TLinkTiming {
        bool Up = false;                // timed, also between two of its records
        std::int64_t StartMs = 0;       // the boot-time clock at the tick on which its timing started
        std::int64_t Counted = 0;       // its seconds counted, in all its records
        std::int64_t LocalOffsetMs = 0; // local time less the boot-time clock, at the last tick
        std::int64_t SleptMs = 0;       // how long the machine had slept, at the last tick
        std::uint32_t Link = 0;         // the probe's name for it
    } Link;
    // What the link moved between two readings of its counters, across the records it is cut into.
    TTrafficMeter TrafficMeter;
    // The link was up already when its timing started (at the program's start, beside another link): only
    // what it moves from its first reading on is counted, never what an earlier record or run counted.
    bool TrafficFromNow = false;
    int PreviousConnections = -1;                             // the probe's count at the last tick; -1 before the first
    TFailureLatch TickFailure{QStringLiteral("monitor"), {}}; // the monitor's tick
    // The start's commit and its first fill: a journal that cannot be opened is told once, not twice.
    TFailureLatch StartFailure{QStringLiteral("start"), {}};
    QString StartProblem;   // why the commit before the layout failed, told by FormCreate
    TLimitWatch LimitWatch; // the limits of "limits.conf" against the running connection
    TFailureLatch LimitFailure{QStringLiteral("limits"), {}};
    TFailureLatch PlanFailure{QStringLiteral("plan"), {}}; // the volume's money and the quota, at each tick
    TForm1* Form1 = nullptr;
    TForm3* Form3 = nullptr;
    bool Traffic = false; // the traffic is shown
};

template <typename F> void TForm2::Guarded(F&& body, TFailureLatch* latch) {
    try {
        body();
        if (latch)
            latch->Last.clear();
    } catch (const std::exception& e) {
        Report(QString::fromUtf8(e.what()), latch);
    }
}

} // namespace dialmera
