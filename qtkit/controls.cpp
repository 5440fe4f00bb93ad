/*
 * Gives Qt widgets the behaviour a dialog template asks for: radio buttons exclusive by group
 * number, push buttons painted with a picture and a caption, and line edits with a soft length
 * limit or a lower-case rule. Mouse clicks and arrow keys on a radio button both end in
 * nextCheckState(), which unchecks the rest of the group. The wanted length limit lives in a
 * dynamic property of the edit, and a textChanged handler refits the edit's maximum length to it.
 */
#include "qtkit/controls.h"

#include <QIcon>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace qtkit {

RadioButton::RadioButton(const QString &text, int group, QWidget *parent)
    : QRadioButton(text, parent), group_(group) {
    // Qt's own exclusion would join all radio buttons of one parent whatever their group_, and
    // would refuse to uncheck the checked one.
    setAutoExclusive(false);
}

QList<RadioButton *> RadioButton::groupButtons() const {
    QList<RadioButton *> buttons;
    if (!parentWidget()) return buttons;
    for (RadioButton *b : parentWidget()->findChildren<RadioButton *>(Qt::FindDirectChildrenOnly)) {
        if (b->group_ == group_) buttons.append(b);
    }
    return buttons;
}

// Called for a click but not for setChecked(), so the calls below do not recurse. Clicking a
// checked button leaves it checked.
void RadioButton::nextCheckState() {
    for (RadioButton *b : groupButtons()) {
        if (b != this) b->setChecked(false);
    }
    setChecked(true);
}

void RadioButton::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
    const bool backward = key == Qt::Key_Up || key == Qt::Key_Left;
    if (!forward && !backward) {
        QRadioButton::keyPressEvent(event);
        return;
    }
    const QList<RadioButton *> buttons = groupButtons();
    const qsizetype self = buttons.indexOf(this);
    // Tries each other button once, wrapping at both ends and skipping those disabled or hidden.
    // The second "+ n" keeps the index positive: backward from 0 of 3 gives (-1 % 3 + 3) % 3 = 2.
    for (qsizetype step = 1; step < buttons.size(); ++step) {
        const qsizetype n = buttons.size();
        RadioButton *next = buttons[((forward ? self + step : self - step) % n + n) % n];
        if (next->isEnabled() && next->isVisible()) {
            next->setFocus(Qt::TabFocusReason);
            // click() instead of setChecked(), so that the group is updated and the clicked signal
            // goes out as for the mouse.
            next->click();
            break;
        }
    }
    event->accept();
}

PictureButton::PictureButton(const QPixmap &picture, const QString &caption, QWidget *parent)
    : QPushButton(caption, parent), picture_(picture) {}

void PictureButton::setPicture(const QPixmap &picture) {
    picture_ = picture;
    update();
}

void PictureButton::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // With text and icon removed the style paints only the button itself; the caption is taken
    // from text() further down.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);

    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (isDown() || isChecked()) {
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    const QSize pictureSize = picture_.isNull() ? QSize(0, 0) : picture_.deviceIndependentSize().toSize();
    const QString caption = text();
    const QFontMetrics metrics = fontMetrics();
    const QSize textSize = caption.isEmpty() ? QSize(0, 0) : metrics.size(Qt::TextShowMnemonic, caption);
    constexpr int gap = 2;

    QRect pictureRect;
    QRect textRect;
    // Stacked if the heights fit, else side by side if the widths fit. A 32x20 picture and a 30x13
    // caption need 20 + 2 + 13 = 35 pixels of height, or 32 + 4 + 30 = 66 of width.
    if (!caption.isEmpty() && pictureSize.height() + gap + textSize.height() <= area.height() &&
        textSize.width() <= area.width()) {
        const int top = area.top() + (area.height() - pictureSize.height() - gap - textSize.height()) / 2;
        pictureRect = QRect(QPoint(area.left() + (area.width() - pictureSize.width()) / 2, top), pictureSize);
        textRect = QRect(area.left(), top + pictureSize.height() + gap, area.width(), textSize.height());
    } else if (!caption.isEmpty() && pictureSize.width() + 2 * gap + textSize.width() <= area.width()) {
        const int left = area.left() + (area.width() - pictureSize.width() - 2 * gap - textSize.width()) / 2;
        pictureRect = QRect(QPoint(left, area.top() + (area.height() - pictureSize.height()) / 2), pictureSize);
        textRect = QRect(left + pictureSize.width() + 2 * gap, area.top(), textSize.width(), area.height());
    } else {
        // textRect stays null here, so no caption is drawn.
        pictureRect = QRect(QPoint(area.left() + (area.width() - pictureSize.width()) / 2,
                                   area.top() + (area.height() - pictureSize.height()) / 2),
                            pictureSize);
    }
    if (!picture_.isNull()) {
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        painter.drawPixmap(pictureRect, QIcon(picture_).pixmap(pictureSize, devicePixelRatio(), mode));
    }
    if (!textRect.isNull()) {
        const int mnemonic =
            style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this) ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
        style()->drawItemText(&painter, textRect, Qt::AlignCenter | mnemonic, palette(), isEnabled(), caption,
                              QPalette::ButtonText);
    }
}

QString mnemonicCaption(const QString &caption, const QString &templateText) {
    if (caption.isEmpty()) return templateText;
    const qsizetype amp = templateText.indexOf(QLatin1Char('&'));
    // Without a letter after the & there is nothing to mark. The search below ignores case and
    // keeps the caption's own: ("Exit", "&X") gives "E&xit".
    if (amp < 0 || amp + 1 >= templateText.size()) return caption;
    const QChar letter = templateText.at(amp + 1);
    const qsizetype at = caption.indexOf(letter, 0, Qt::CaseInsensitive);
    if (at < 0) return caption + QStringLiteral(" (&") + letter + QLatin1Char(')');
    QString marked = caption;
    marked.insert(at, QLatin1Char('&'));
    return marked;
}

QValidator::State LowercaseValidator::validate(QString &input, int &) const {
    input = input.toLower();
    return Acceptable;
}

namespace {

constexpr char kLimitProperty[] = "qtkitTextLimit";
constexpr int kNoLimit = 32767;

// The edit's own length limit follows its text: never below the text, so
// nothing set is cut, and never above the limit while the text fits in it.
void followText(QLineEdit *edit, int limit, qsizetype length) {
    // With limit 10 a set text of 14 characters gives a maximum of 14; once it is cut down to 9,
    // the maximum is 10 again.
    edit->setMaxLength(limit > 0 ? static_cast<int>(std::max<qsizetype>(limit, length)) : kNoLimit);
}

}  // namespace

void setTextLimit(QLineEdit *edit, int limit) {
    // Must be read before the property is set. The handler is connected once and looks the limit
    // up at each change, so later calls need no new connection.
    const bool first = !edit->property(kLimitProperty).isValid();
    edit->setProperty(kLimitProperty, limit);
    followText(edit, limit, edit->text().size());
    if (first) {
        QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
            followText(edit, textLimit(edit), text.size());
        });
    }
}

int textLimit(const QLineEdit *edit) { return edit->property(kLimitProperty).toInt(); }

void setEditText(QLineEdit *edit, const QString &text) {
    // QLineEdit cuts a text longer than its maximum, so room is made first; with a text limit set,
    // textChanged then refits the maximum.
    edit->setMaxLength(static_cast<int>(std::max<qsizetype>(edit->maxLength(), text.size())));
    edit->setText(text);
}

void setLowercase(QLineEdit *edit, bool on) {
    if (on) {
        // The edit owns the validator. Switching the rule off removes only a validator of this
        // class and leaves another kind in place.
        if (!qobject_cast<const LowercaseValidator *>(edit->validator())) edit->setValidator(new LowercaseValidator(edit));
    } else if (qobject_cast<const LowercaseValidator *>(edit->validator())) {
        edit->setValidator(nullptr);
    }
}

}  // namespace qtkit
