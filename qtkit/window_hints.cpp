#include "qtkit/window_hints.h"

#include <QEvent>
#include <QVariant>
#include <QGuiApplication>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace qtkit {

namespace {

// The _MOTIF_WM_HINTS property: five 32-bit fields, of which the first
// three (flags, functions, decorations) are used.
constexpr uint32_t kHintsFunctions = 1u << 0;
constexpr uint32_t kHintsDecorations = 1u << 1;
constexpr uint32_t kFunctionMove = 1u << 2;
constexpr uint32_t kFunctionMinimize = 1u << 3;
constexpr uint32_t kFunctionClose = 1u << 5;
constexpr uint32_t kDecorationBorder = 1u << 1;
constexpr uint32_t kDecorationTitle = 1u << 3;
constexpr uint32_t kDecorationMenu = 1u << 4;
constexpr uint32_t kDecorationMinimize = 1u << 5;
constexpr uint32_t kHintFields = 5;

// Sets the hints when its window receives its show event: Qt sends it once
// the native window exists and before it maps the window.
class FixedFrameKeeper : public QObject {
public:
    explicit FixedFrameKeeper(QWidget *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched == parent()) setFixedFrameHints(static_cast<QWidget *>(watched));
        return false;
    }
};

}  // namespace

void setFixedFrameHints(QWidget *window) {
#if QT_CONFIG(xcb)
    // Other platforms (offscreen among them) may answer for X11 without a
    // connection of their own.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb") || !window || !window->isWindow()) return;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection)) return;
    const Qt::WindowFlags flags = window->windowFlags();
    uint32_t functions = kFunctionMove;
    uint32_t decorations = kDecorationBorder | kDecorationTitle;
    if (flags & Qt::WindowSystemMenuHint) decorations |= kDecorationMenu;
    if (flags & Qt::WindowMinimizeButtonHint) {
        functions |= kFunctionMinimize;
        decorations |= kDecorationMinimize;
    }
    if (flags & Qt::WindowCloseButtonHint) functions |= kFunctionClose;
    const uint32_t hints[kHintFields] = {kHintsFunctions | kHintsDecorations, functions, decorations, 0, 0};

    static const char kName[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(kName), kName), nullptr);
    if (!atom) return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), atom->atom,
                        atom->atom, 32, kHintFields, hints);
    std::free(atom);
    xcb_flush(connection);
#else
    (void)window;
#endif
}

void keepFixedFrameHints(QWidget *window) {
    // One keeper a window, however often it is asked for.
    static const char kKept[] = "qtkitFixedFrameHints";
    if (!window || window->property(kKept).toBool()) return;
    window->setProperty(kKept, true);
    new FixedFrameKeeper(window);
}

}  // namespace qtkit
