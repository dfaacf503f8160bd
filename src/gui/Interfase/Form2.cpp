// The main window's life: creation, showing and hiding, the tray icon and its menu, keys and closing.

#include "gui/Interfase/Form2.h"

#include "core/ReadOption/Option.h"
#include "core/common/Paths.h"
#include "gui/About/Form3.h"
#include "gui/Option/Form1.h"
#include "gui/ReadOption/Apply.h"
#include "gui/controls/AppIcon.h"
#include "gui/controls/Colors.h"
#include "gui/controls/EventHook.h"
#include "gui/controls/TStringGrid.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>
#include <functional>
#include <malloc.h>

namespace dialmera {

namespace {
const QString CloseQuestion = QStringLiteral("Если закрыть Dialmera, то он не сможет следить за подключением к "
                                             "интернету.\rВы действительно хотите закрыть Dialmera?");

// Calls back at the first key or button pressed in any window of the program, then goes.
class TUseWatch : public QObject {
public:
    TUseWatch(QObject* parent, std::function<void()> used) : QObject(parent), Used(std::move(used)) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (watched->isWidgetType()) {
                Used();
                deleteLater();
                qApp->removeEventFilter(this);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    std::function<void()> Used;
};

QDate ToQDate(TDateTime date) {
    int y, m, d;
    DecodeDate(date, y, m, d);
    return QDate(y, m, d);
}
} // namespace

TForm2::TForm2(Services& services)
    : TBorderlessWindow(services.windowSystem, QStringLiteral("Form2"), {267, 307}, TColor(Colors::Window)),
      S(services) {
    // What the start must do first, before the window is built (the longest part of the start): a
    // checkpoint that an earlier run left behind goes into the journal, an append whatever the journal
    // holds; then the icon goes into the tray. A failure is told once the window exists (FormCreate).
    try {
        CommitAtStart();
    } catch (const std::exception& e) {
        StartProblem = QString::fromUtf8(e.what());
    }
    S.tray.Add(AppIcon(), QStringLiteral("Dialmera"));
    BuildLayout();
    BindHandlers();
    // At the centre of the screen, as the layout places it.
    const QRect screen = ScreenArea(this);
    move(CentredOn(screen, size(), screen));
    Timer1->start();
    FormCreate();
}

TForm2::~TForm2() = default;

void TForm2::AttachWindows(TForm1* settingsWindow, TForm3* aboutWindow) {
    Form1 = settingsWindow;
    Form3 = aboutWindow;
    Form1->Attach({Form1, this, Form3}, S);
}

void TForm2::ApplySettings() {
    if (!Form1 || !Form3) {
        Settings->Load();
        return;
    }
    Apply({Form1, this, Form3}, S.autostart);
}

void TForm2::FormCreate() {
    ConnectionActive = false;
    SecondsSinceCheckpoint = 0;
    Settings = std::make_unique<TOption>();
    {
        // Setting today's date is not a change the user made.
        const QSignalBlocker block(DateTime);
        DateTime->setDate(ToQDate(S.clock.Today()));
    }
    // The left checkpoint was committed before the layout (the constructor), before the monitor's first
    // tick; reading the journal waits until the icon is in the tray.
    ShowViewNotReady();
    if (!StartProblem.isEmpty())
        Report(StartProblem, &StartFailure);
    // A limits file with lines that cannot be read is told at once, as the command line's report tells it.
    Guarded([this] { LimitWatch.LookAtFile([this](const TLimitNotice& n) { ShowLimitNotice(n); }); }, &LimitFailure);
    MainTimer->start();
    CurrentMenu = MFile;
    CurrentItem = N2;
    HoverPanel = MFile;
    CurrentSubItem = N5;
    // The tray icon was added before the layout (the constructor), so that it is there sooner.
    // The desktop changed its colours (a switch to a dark theme): the scheme's system colours follow.
    OnApplicationEvent(this, QEvent::ApplicationPaletteChange, [this](QEvent*) {
        if (Form1 && Form3)
            Guarded([this] { RepaintSettings({Form1, this, Form3}); });
    });
    // Trays that draw the menu themselves read it over D-Bus; they ask for it before they show it.
    S.tray.SetMenu(PopupMenu1);
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm2::PrepareTrayMenu);
    connect(&S.tray, &TrayIcon::Appeared, this, &TForm2::TrayAppeared);
    connect(&S.tray, &TrayIcon::Disappeared, TrayGrace, qOverload<>(&QTimer::start));
    connect(TrayGrace, &QTimer::timeout, this, &TForm2::TrayGraceTimer);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            AppDeactivate();
    });
    // Then what grows with the journal: the day view and its totals, from the event loop once the desktop's
    // trays have been looked at (the icon is in one, or there is none). A user who opens the window
    // sooner sees them a moment later.
    if (S.tray.IsSettled())
        QTimer::singleShot(0, this, &TForm2::FillDayView);
    else
        connect(
            &S.tray, &TrayIcon::SettledDown, this, [this] { QTimer::singleShot(0, this, &TForm2::FillDayView); },
            Qt::SingleShotConnection);
}

void TForm2::FormShow() {
    Guarded([this] { ApplySettings(); });
}

void TForm2::FormPaint() {
    if (!FirstPaintDone) {
        // Without a notification area nothing could show the window again, so it stays.
        const bool tray = S.tray.Available();
        if (!TOptionRec::On(Settings->ShowWindowAtStart) && tray) {
            QTimer::singleShot(0, this, &QWidget::hide);
        } else if (!tray) {
            ShownForNoTray = true;
            WatchForUse();
        }
    }
    FirstPaintDone = true;
}

void TForm2::WatchForUse() {
    if (!WindowUsed && !UseWatch)
        UseWatch = new TUseWatch(this, [this] { WindowUsed = true; });
}

void TForm2::TrayAppeared() {
    // Before the first paint, the paint decides. A window the user opened or used stays where it is.
    if (!FirstPaintDone || !ShownForNoTray || WindowUsed || TOptionRec::On(Settings->ShowWindowAtStart))
        return;
    ShownForNoTray = false;
    hide();
}

void TForm2::TrayGraceTimer() {
    if (!S.tray.Available())
        TrayGone();
}

void TForm2::TrayGone() {
    if (!FirstPaintDone || isVisible())
        return;
    // Hidden in a tray that is no more: nothing could bring it back. Shown as it was, not minimised: a
    // minimised window needs a task list, and the panel that went may have held that too. Not activated:
    // the user is doing something else.
    ShownForNoTray = true;
    WindowUsed = false;
    WatchForUse();
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setWindowState(windowState() & ~Qt::WindowMinimized);
    S.windowSystem.ClearIconicHint(this);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void TForm2::HideMainWindow() {
    if (S.tray.Available())
        hide();
    else
        showMinimized();
}

bool TForm2::FormClose() {
    if (TOptionRec::On(Settings->ConfirmActions) && !S.dialogs.Confirm(this, CloseQuestion))
        return false;
    S.tray.Remove();
    return true;
}

void TForm2::FormKeyDown(int key) {
    switch (key) {
    case Qt::Key_Escape:
        HideMainWindow();
        break;
    case Qt::Key_Delete:
        DeleteSelectedRow();
        break;
    case Qt::Key_F1:
        N9Click();
        break;
    default:
        break;
    }
}

void TForm2::AppDeactivate() {
    AltAlone = false;
    CloseMenus();
}

void TForm2::Report(const QString& text, TFailureLatch* latch) {
    if (!latch) {
        S.dialogs.Error(this, text);
        return;
    }
    if (latch->Last == text)
        return;
    latch->Last = text;
    S.dialogs.Error(this, text, latch->Cause);
}

void TForm2::ShowMainWindow() {
    // The user asked for the window: a tray that comes back leaves it. On Wayland, activateWindow() raises
    // it with the activation token that a StatusNotifierItem host hands over (ProvideXdgActivationToken,
    // which Qt keeps in XDG_ACTIVATION_TOKEN) or that the program was started with.
    ShownForNoTray = false;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    S.windowSystem.ClearIconicHint(this);
    show();
    raise();
    activateWindow();
    for (QWidget* w : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form3)})
        if (w && w->isVisible())
            w->close();
}

void TForm2::WMTrayIcon(int mouseMessage) {
    // A single click opens the window as the double click does: a StatusNotifierItem host sends nothing
    // else, and one rule serves every tray.
    if (mouseMessage == TrayIcon::DoubleClick || mouseMessage == TrayIcon::Activate) {
        ShowMainWindow();
    } else if (mouseMessage == TrayIcon::RightButtonUp) {
        // An XEmbed tray has popped the menu up already (it holds it as the icon's menu).
        if (PopupMenu1->isVisible())
            return;
        const QPoint at = S.tray.CursorPos();
        PrepareTrayMenu();
        S.tray.Popup(PopupMenu1, at);
    }
}

void TForm2::PrepareTrayMenu() {
    activateWindow();
    if (Form1 && Form1->isVisible())
        Form1->close();
}

void TForm2::N21Click() {
    ShowMainWindow();
}

void TForm2::N10Click() {
    S.desktop.Open(QUrl(QString::fromLatin1(UpdatePageAddress)));
}

void TForm2::N9Click() {
    S.desktop.Open(QUrl::fromLocalFile(ExeFile(QString::fromLatin1(HelpFileName))));
}

void TForm2::N31Click() {
    close();
}

void TForm2::showEvent(QShowEvent* event) {
    TBorderlessWindow::showEvent(event);
    if (CaptionMoves)
        Timer1->start();
    if (!event->spontaneous())
        FormShow();
}

void TForm2::hideEvent(QHideEvent* event) {
    // Nothing of the caption is on the screen while the window is hidden: its timer rests.
    Timer1->stop();
    TBorderlessWindow::hideEvent(event);
    // What showing and drawing the window took and gave back sits free inside the heap: returned to the
    // system once the hiding is done, so that the program in the tray holds no more than it uses.
    QTimer::singleShot(0, this, [] { malloc_trim(0); });
}

void TForm2::paintEvent(QPaintEvent* event) {
    TBorderlessWindow::paintEvent(event);
    FormPaint();
}

void TForm2::closeEvent(QCloseEvent* event) {
    if (!FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // The main window's close ends the program.
    QCoreApplication::quit();
}

bool TForm2::PreviewKey(QKeyEvent* event) {
    // The menus' keys are taken at their first sight too, so that one press moves one step.
    if (MenuKey(event))
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Delete:
    case Qt::Key_F1:
        // Taken here, so that nothing hands the same press to FormKeyDown again: a command may open a
        // question whose own event loop runs while this press is still being delivered.
        FormKeyDown(event->key());
        return true;
    default:
        return false;
    }
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
        (watched == DateTime || DateTime->isAncestorOf(static_cast<QWidget*>(watched))))
        DateTimeClick();
    return TBorderlessWindow::eventFilter(watched, event);
}

} // namespace dialmera
