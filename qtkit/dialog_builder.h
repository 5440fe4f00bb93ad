// Turns a dialog template into widgets.  Rectangles are converted with the
// dialog font's metrics as Windows does (a horizontal unit is a quarter of the
// average character width, a vertical unit an eighth of the character height),
// so every dialog keeps the proportions of its template with any font.
#pragma once

#include <QFont>
#include <QHash>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

#include "qtkit/dialog_template.h"

namespace qtkit {

class DialogUnits {
public:
    explicit DialogUnits(const QFont &font);
    double baseX() const { return baseX_; }  // average character width in pixels
    int baseY() const { return baseY_; }     // character height in pixels
    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    QRect toPixels(const DlgRect &rect) const;
    QSize toPixels(int cx, int cy) const { return {toPixelsX(cx), toPixelsY(cy)}; }

private:
    double baseX_;
    int baseY_;
};

// The controls of one built dialog, by id and in template order.
class Controls {
public:
    QWidget *find(ControlId id) const { return byId_.value(id.value()); }
    template <class W>
    W *get(ControlId id) const {
        return qobject_cast<W *>(find(id));
    }
    // Every control in template order, those without an id included.
    const std::vector<QPointer<QWidget>> &all() const { return inOrder_; }

private:
    friend Controls buildDialog(QWidget &, const DialogTemplate &);
    QHash<int, QPointer<QWidget>> byId_;
    std::vector<QPointer<QWidget>> inOrder_;
};

// Creates the template's controls as children of dialog, sizes the dialog to
// the template (fixed unless it has a sizing border; a fixed popup also tells
// the window manager that it offers no resizing) and sets its caption.
// Controls are placed in template order, which is also the tab order.  A
// one-line text, check box or radio button whose text is wider than its
// rectangle (fonts differ in their proportions) grows to the right into the
// free space before the next control, never over another control.
Controls buildDialog(QWidget &dialog, const DialogTemplate &dialogTemplate);

// The id a control was built with (kNoId for none), found from the control or
// any widget inside it (a list's viewport, say).
int controlId(const QWidget *widget);
// A control of dialog by id, or null.
QWidget *findControl(const QWidget *dialog, ControlId id);
template <class W>
W *findControl(const QWidget *dialog, ControlId id) {
    return qobject_cast<W *>(findControl(dialog, id));
}

// Where a popup template places its dialog: its position taken from the
// owner's client area, in screen coordinates.
QPoint templatePosition(const DialogTemplate &dialogTemplate, const QWidget *owner, const QFont &font);

// Applies a popup template's frame (caption bar, system menu, sizing border,
// maximize box) to a top-level window.
void applyFrame(QWidget &window, const DialogTemplate &dialogTemplate);

}  // namespace qtkit
