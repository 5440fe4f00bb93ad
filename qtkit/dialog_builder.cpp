/*
 * Turns a dialog template into live Qt widgets and answers questions about them later.
 * buildDialog() makes one widget for each template control, scales its rectangle from dialog units
 * by the dialog's font, and links mnemonics, tab order and the default button on the way; a second
 * pass then widens one-line texts into free space. Each widget carries its template id as a
 * dynamic property, which controlId() and findControl() read back without needing the Controls
 * result. templatePosition() and applyFrame() cover the window's place and its title bar.
 */
#include "qtkit/dialog_builder.h"

#include <QComboBox>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QShortcut>

#include <cmath>

#include "qtkit/controls.h"
#include "qtkit/resources.h"
#include "qtkit/window_hints.h"

namespace qtkit {

namespace {

constexpr char kIdProperty[] = "qtkitControlId";
// Texts this high or lower hold one line (dialog units).
constexpr int kOneLineHeight = 10;

// Rounds to the nearest pixel: 7 units at base 6.5 and divisor 4 are 11.375, so 11.
int scale(int units, double base, int divisor) { return static_cast<int>(std::lround(units * base / divisor)); }

// A group box's mnemonic moves the focus to the control after it, as a
// label's does to its buddy.
class MnemonicTarget : public QObject {
public:
    // The source owns this object, so the filter lives as long as the box it watches.
    MnemonicTarget(QWidget *source, QWidget *target) : QObject(source), target_(target) {
        source->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        // Returning true keeps the group box from handling the shortcut itself. Once the target is
        // destroyed target_ is null and the event passes through.
        if (event->type() != QEvent::Shortcut || !target_) return false;
        target_->setFocus(Qt::ShortcutFocusReason);
        return true;
    }

private:
    QPointer<QWidget> target_;
};

// Decides by template kind alone, not by whether the control is enabled or visible. Both the tab
// order and the choice of a mnemonic's target rest on it.
bool takesFocus(ControlKind kind) {
    switch (kind) {
    case ControlKind::Edit:
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
    case ControlKind::RadioButton:
    case ControlKind::CheckBox:
    case ControlKind::PushButton:
    case ControlKind::PictureButton:
        return true;
    default:
        return false;
    }
}

QAbstractItemView::SelectionMode selectionMode(uint32_t s) {
    // Tested first, so it wins when both selection bits are set.
    if (s & style::ExtendedSelect) return QAbstractItemView::ExtendedSelection;
    if (s & style::MultipleSelect) return QAbstractItemView::MultiSelection;
    return QAbstractItemView::SingleSelection;
}

QWidget *createListBox(const ControlTemplate &c, QWidget &dialog) {
    QListView *list = nullptr;
    if (c.style & style::OwnerDraw) {
        // The owner gives it a model and a delegate.
        list = new QListView(&dialog);
        // Uniform sizes let the view measure one item and use the result for all, which would be
        // wrong for rows of differing height.
        list->setUniformItemSizes(!(c.style & style::VariableHeight));
    } else {
        auto *widget = new QListWidget(&dialog);
        widget->setSortingEnabled(c.style & style::Sorted);
        list = widget;
    }
    list->setSelectionMode(selectionMode(c.style));
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setVerticalScrollBarPolicy((c.style & style::VScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!(c.style & style::Border)) list->setFrameShape(QFrame::NoFrame);
    return list;
}

QWidget *createControl(const ControlTemplate &c, int group, QWidget &dialog) {
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
    case ControlKind::GroupBox:
        return new QGroupBox(text, &dialog);
    case ControlKind::Static: {
        auto *label = new QLabel(text, &dialog);
        // Keeps a text that looks like markup from being rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(!(c.style & style::NoWrap) && c.rect.cy > kOneLineHeight);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case ControlKind::WhiteFrame: {
        auto *frame = new QFrame(&dialog);
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        QPalette palette = frame->palette();
        // A plain QFrame box draws its line in the WindowText colour.
        palette.setColor(QPalette::WindowText, Qt::white);
        frame->setPalette(palette);
        return frame;
    }
    case ControlKind::Edit: {
        auto *edit = new QLineEdit(text, &dialog);
        edit->setReadOnly(c.style & style::ReadOnly);
        if (c.style & style::Lowercase) setLowercase(edit, true);
        return edit;
    }
    case ControlKind::ListBox:
        return createListBox(c, dialog);
    case ControlKind::ComboBox: {
        auto *combo = new QComboBox(&dialog);
        combo->setEditable(false);
        return combo;
    }
    case ControlKind::RadioButton:
        return new RadioButton(text, group, &dialog);
    case ControlKind::CheckBox:
        return new QCheckBox(text, &dialog);
    case ControlKind::PushButton:
        return new QPushButton(text, &dialog);
    case ControlKind::PictureButton: {
        const Resources &res = resources();
        // The id selects both resources, each at its own base offset. A caption base of 0, or a
        // control without an id, leaves the caption empty, and mnemonicCaption() then falls back
        // to the template text.
        const int id = c.id.value();
        const bool named = id != kNoId;
        const QString caption = named && res.captionBase ? loadText(id + res.captionBase) : QString();
        return new PictureButton(named ? loadPicture(id + res.pictureBase) : QPixmap(),
                                 mnemonicCaption(caption, text), &dialog);
    }
    case ControlKind::HorizontalLine:
    case ControlKind::VerticalLine: {
        auto *line = new QFrame(&dialog);
        line->setFrameShape(c.kind == ControlKind::HorizontalLine ? QFrame::HLine : QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    }
    }
    // A kind not handled above still gets a placeholder, so the widgets stay in step with the
    // template's controls.
    return new QWidget(&dialog);
}

// Return and Enter press the default button; a QDialog does that itself.
void makeDefault(QPushButton *button, QWidget &dialog) {
    button->setDefault(true);
    if (qobject_cast<QDialog *>(&dialog)) return;
    // Return and the keypad's Enter are separate keys in Qt. The context limits both to the time
    // the focus is inside this widget, so other panes in the same window are not affected.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), &dialog);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled() && button->isVisible()) button->animateClick();
        });
    }
}

bool growsToFit(ControlKind kind) {
    return kind == ControlKind::Static || kind == ControlKind::CheckBox || kind == ControlKind::RadioButton;
}

// Widens a one-line control to its text where nothing else is in the way: up
// to the next control to its right on the same rows, and inside the group
// box or frame around it.
void growToFit(QWidget *widget, const std::vector<QPointer<QWidget>> &all, int dialogWidth) {
    const QRect r = widget->geometry();
    const int wanted = widget->sizeHint().width();
    if (wanted <= r.width()) return;
    constexpr int gap = 2;
    int limit = dialogWidth - gap;
    for (const QPointer<QWidget> &other : all) {
        if (!other || other == widget) continue;
        const QRect o = other->geometry();
        // A surrounding box caps the width at its inner edge. Otherwise only controls that share a
        // row and start further right count, hidden ones included.
        if (o.contains(r)) {
            limit = std::min(limit, o.right() - 2 * gap);
        } else if (o.top() <= r.bottom() && o.bottom() >= r.top() && o.left() > r.left()) {
            limit = std::min(limit, o.left() - gap);
        }
    }
    // In a dialog 200 wide, a label at x 10 that wants 90 pixels, with a neighbour at x 80, gets a
    // limit of 78 and so a width of 68. The result is used only if it widens the control.
    const int width = std::min(wanted, limit - r.left());
    if (width > r.width()) widget->resize(width, r.height());
}

QString withoutMnemonic(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Drops the & and keeps the character after it, so "&Name" gives "Name" and "A && B" gives
        // "A & B". A trailing & stays.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        out.append(text[i]);
    }
    return out;
}

}  // namespace

DialogUnits::DialogUnits(const QFont &font) {
    const QFontMetrics metrics(font);
    // The average width over the 52 letters, as Windows measures it for a
    // dialog font, but unrounded: scalable fonts have no whole-pixel widths.
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // 338 pixels for the 52 letters give 6.5. The lower bound of 1 keeps sizes from collapsing to
    // nothing with a degenerate font.
    baseX_ = std::max(1.0, letters / 52.0);
    baseY_ = std::max(1, metrics.height());
}

// A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height:
// at 6.5 and 16, 50 units across are 81 pixels and 14 down are 28.
int DialogUnits::toPixelsX(int units) const { return scale(units, baseX_, 4); }

int DialogUnits::toPixelsY(int units) const { return scale(units, static_cast<double>(baseY_), 8); }

QRect DialogUnits::toPixels(const DlgRect &r) const {
    return {toPixelsX(r.x), toPixelsY(r.y), toPixelsX(r.cx), toPixelsY(r.cy)};
}

// The dialog's font must be set before this call, since all sizes are computed from it here and
// not again.
Controls buildDialog(QWidget &dialog, const DialogTemplate &t) {
    const DialogUnits units(dialog.font());
    Controls controls;
    int group = 0;
    QWidget *previousFocusable = nullptr;
    std::vector<QWidget *> waitingForTarget;  // labels and group boxes with a mnemonic

    for (const ControlTemplate &c : t.controls) {
        // Counted before the control is created, so the control that carries the style is the
        // first of the new group.
        if (c.style & style::Group) ++group;
        QWidget *widget = createControl(c, group, dialog);
        QRect rect = units.toPixels(c.rect);
        if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            // The template height is that of the open list.
            const int closed = std::min(rect.height(), combo->sizeHint().height());
            // With an open height of 120, a closed height of 24 and a base height of 16, (120 -
            // 24) / 16 gives 6 visible rows.
            combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / std::max(1, units.baseY())));
            rect.setHeight(closed);
        }
        widget->setGeometry(rect);
        const int id = c.id.value();
        widget->setProperty(kIdProperty, id);
        if (id != kNoId) {
            widget->setObjectName(QStringLiteral("%1.%2").arg(QString::fromUtf8(t.name)).arg(id));
            controls.byId_.insert(id, widget);
        }
        // One entry for each control, in template order; the widening pass below relies on the two
        // indexes matching.
        controls.inOrder_.emplace_back(widget);
        if (c.style & style::Hidden) widget->hide();
        if (c.style & style::Disabled) widget->setEnabled(false);
        if ((c.style & style::Default) && qobject_cast<QPushButton *>(widget)) {
            makeDefault(static_cast<QPushButton *>(widget), dialog);
        }

        if (takesFocus(c.kind)) {
            // Every label or group box still waiting gets this control as its target. The list is
            // then cleared, or the next control would take the mnemonics over.
            for (QWidget *source : waitingForTarget) {
                if (auto *label = qobject_cast<QLabel *>(source)) {
                    label->setBuddy(widget);
                } else {
                    new MnemonicTarget(source, widget);
                }
            }
            waitingForTarget.clear();
            if (previousFocusable) QWidget::setTabOrder(previousFocusable, widget);
            previousFocusable = widget;
        } else if ((c.kind == ControlKind::Static || c.kind == ControlKind::GroupBox) &&
                   QString::fromUtf8(c.text).contains(QLatin1Char('&'))) {
            waitingForTarget.push_back(widget);
        }
    }
    // A label whose mnemonic has nothing to go to shows its text plainly.
    for (QWidget *source : waitingForTarget) {
        if (auto *label = qobject_cast<QLabel *>(source)) label->setText(withoutMnemonic(label->text()));
    }

    const QSize size = units.toPixels(t.rect.cx, t.rect.cy);
    // A separate pass, because growToFit() needs the final place of every neighbour, including
    // controls that come later in the template.
    for (size_t i = 0; i < t.controls.size(); ++i) {
        const ControlTemplate &c = t.controls[i];
        if (growsToFit(c.kind) && c.rect.cy <= kOneLineHeight) growToFit(controls.inOrder_[i], controls.inOrder_, size.width());
    }
    if (t.frame & frame::SizingBorder) {
        dialog.resize(size);
    } else {
        dialog.setFixedSize(size);
        // A window manager would still offer to resize it: say it may not.
        if (!(t.frame & frame::Child)) keepFixedFrameHints(&dialog);
    }
    dialog.setWindowTitle(QString::fromUtf8(t.caption));
    return controls;
}

int controlId(const QWidget *widget) {
    // Climbs from an inner widget, such as a list's viewport, to the control that holds it. A
    // control built without an id ends the climb too, as its property holds kNoId, and the search
    // does not go past the window.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant id = w->property(kIdProperty);
        if (id.isValid()) return id.toInt();
        if (w->isWindow()) break;
    }
    return kNoId;
}

QWidget *findControl(const QWidget *dialog, ControlId id) {
    // Controls without an id store kNoId as well, so searching for it would return the first of
    // them.
    if (!dialog || id == kNoId) return nullptr;
    for (QWidget *child : dialog->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        const QVariant value = child->property(kIdProperty);
        if (value.isValid() && value.toInt() == id.value()) return child;
    }
    return nullptr;
}

QPoint templatePosition(const DialogTemplate &t, const QWidget *owner, const QFont &font) {
    const DialogUnits units(font);
    const QPoint offset(units.toPixelsX(t.rect.x), units.toPixelsY(t.rect.y));
    // The template position is relative to the owner's client area; without an owner it is taken
    // as a screen position.
    return owner ? owner->mapToGlobal(offset) : offset;
}

void applyFrame(QWidget &window, const DialogTemplate &t) {
    // CustomizeWindowHint turns off the default title bar hints, so only those added below appear.
    // setWindowFlags() replaces earlier flags and hides a visible window, so this belongs before
    // show().
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (t.frame & frame::Caption) flags |= Qt::WindowTitleHint;
    if (t.frame & frame::SystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.frame & frame::MaximizeBox) flags |= Qt::WindowMaximizeButtonHint;
    window.setWindowFlags(flags);
}

}  // namespace qtkit
