// Preloaded into the real wkavrin (LD_PRELOAD) by the tests that drive it
// under an X server.  It only reports, so that the tests know where to click:
// every top-level window that is shown, moved or resized, one of whose
// controls is shown or hidden, or that stays when another window goes, is
// printed as
//     WINDOW|<X window id>|<x>,<y>,<width>,<height>|<caption>
// followed by one line per control that has an id, its rectangle relative to
// the window,
//     CONTROL|<X window id>|<id>|<x>,<y>,<width>,<height>
// then one line per row of a list control that is in view, with its text,
//     ROW|<X window id>|<id>|<row>|<x>,<y>,<width>,<height>|<text>
// and a window that is hidden or destroyed as
//     GONE|<X window id>|<caption>
// The tests act through the X server alone (xdotool, client messages).
#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

constexpr char kIdProperty[] = "qtkitControlId";

class WindowReporter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget) return false;
        if (!widget->isWindow()) {
            // A control shown or hidden (OK at the end of a run) changes
            // what its window offers to click.
            const bool shownOrHidden = event->type() == QEvent::Show || event->type() == QEvent::Hide;
            if (shownOrHidden && widget->property(kIdProperty).isValid() && widget->window()->isVisible())
                schedule(widget->window());
            return false;
        }
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize: schedule(widget); break;
        case QEvent::Hide:
            gone(widget);
            // What the others show may have changed under it (the lists a
            // reading dialog filled).
            for (QWidget *other : QApplication::topLevelWidgets()) {
                if (other != widget && other->isVisible()) schedule(other);
            }
            break;
        default: break;
        }
        return false;
    }

private:
    // Reported once the event at hand has been handled (layouts follow a
    // resize), at most once per turn of the event loop.
    void schedule(QWidget *window) {
        if (pending_.contains(window)) return;
        pending_.insert(window);
        QPointer<QWidget> guard(window);
        QTimer::singleShot(0, this, [this, guard, window] {
            pending_.remove(window);
            if (guard && guard->isVisible()) report(guard);
        });
    }

    // The X window that is there now: Qt makes a new one for a window whose
    // always-on-top flag changed, and the widget's own id stays the old one.
    static unsigned long xWindow(QWidget *window) {
        return static_cast<unsigned long>(window->windowHandle() ? window->windowHandle()->winId() : window->winId());
    }

    static void report(QWidget *window) {
        const unsigned long id = xWindow(window);
        const QRect frame = window->geometry();
        std::printf("WINDOW|%lu|%d,%d,%d,%d|%s\n", id, frame.x(), frame.y(), frame.width(), frame.height(),
                    window->windowTitle().toUtf8().constData());
        for (QWidget *child : window->findChildren<QWidget *>()) {
            const QVariant control = child->property(kIdProperty);
            if (!control.isValid() || control.toInt() < 0 || child->window() != window || !child->isVisible()) continue;
            const QPoint at = child->mapTo(window, QPoint(0, 0));
            std::printf("CONTROL|%lu|%d|%d,%d,%d,%d\n", id, control.toInt(), at.x(), at.y(), child->width(),
                        child->height());
            if (auto *view = qobject_cast<QAbstractItemView *>(child)) reportRows(id, control.toInt(), view);
        }
        std::fflush(stdout);
    }

    // The rows of a list in view, each with its text.
    static void reportRows(unsigned long id, int control, QAbstractItemView *view) {
        const QAbstractItemModel *model = view->model();
        if (!model) return;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            const QRect r = view->visualRect(index).intersected(view->viewport()->rect());
            if (r.isEmpty()) continue;
            const QPoint at = view->viewport()->mapTo(view->window(), r.topLeft());
            std::printf("ROW|%lu|%d|%d|%d,%d,%d,%d|%s\n", id, control, row, at.x(), at.y(), r.width(), r.height(),
                        index.data(Qt::DisplayRole).toString().toUtf8().constData());
        }
    }

    static void gone(QWidget *window) {
        if (!window->testAttribute(Qt::WA_WState_Created)) return;
        std::printf("GONE|%lu|%s\n", xWindow(window),
                    window->windowTitle().toUtf8().constData());
        std::fflush(stdout);
    }

    QSet<QWidget *> pending_;
};

void startProbe() { qApp->installEventFilter(new WindowReporter(qApp)); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
