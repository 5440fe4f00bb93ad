// Controls whose behaviour Qt's own widgets do not have: automatic radio
// buttons grouped by template order, picture buttons, and edit limits that
// restrain typing but never cut a text the program sets.
#pragma once

#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>

namespace qtkit {

// A click checks the button and unchecks the other buttons of its group; a
// program may set any state (a settings file sets each button), so a group
// can hold no checked button or several.  Arrow keys move through the group
// and check the button they reach.
class RadioButton : public QRadioButton {
    Q_OBJECT
public:
    RadioButton(const QString &text, int group, QWidget *parent);
    int group() const { return group_; }
    // The buttons of the same group, in template order.
    QList<RadioButton *> groupButtons() const;

protected:
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int group_;
};

// A push button that shows a picture above (or, when short, beside) its
// caption; without room for both it shows the picture only.  The caption's &
// mnemonic works in every case.
class PictureButton : public QPushButton {
    Q_OBJECT
public:
    PictureButton(const QPixmap &picture, const QString &caption, QWidget *parent);
    const QPixmap &picture() const { return picture_; }
    void setPicture(const QPixmap &picture);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap picture_;
};

// The caption of a picture button: the caption text with the template's
// mnemonic letter marked, e.g. ("Exit", "&E") gives "&Exit" and
// ("Param.", "&M") gives "Para&m.".  A letter the caption lacks is added as
// " (&X)"; with no caption the template text stands.
QString mnemonicCaption(const QString &caption, const QString &templateText);

// An edit's text limit applies to what the user types or pastes (a paste is
// cut to fit); a longer text that the program sets with setEditText is kept
// whole, and may only shrink by typing.  A limit of 0 means none.  The
// lower-case rule applies to every text, typed or set.
void setTextLimit(QLineEdit *edit, int limit);
int textLimit(const QLineEdit *edit);
void setEditText(QLineEdit *edit, const QString &text);
void setLowercase(QLineEdit *edit, bool on);

class LowercaseValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

}  // namespace qtkit
