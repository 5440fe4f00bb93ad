/*
 * Two modal dialogs: one edits the viewer's display parameters, and the other, opened from it,
 * picks a font. The parameter dialog loads its controls from the main dialog when it is built and
 * writes them back only in accept(), after both numbers pass their range checks. The font dialog
 * keeps no separate record of the choice: chosen() computes it from the three combo boxes on
 * demand, for the sample as well as for the caller. Those boxes depend on each other, so they are
 * filled in the order face, style, size. Sizes are counted in tenths of a point throughout.
 */
#include "app/dlg_param_viewer.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

#include "app/core/string_table.h"
#include "app/dlg_main.h"
#include "app/dlg_viewer.h"
#include "app/messages.h"
#include "qtkit/controls.h"

namespace wkavrin {

namespace {

using ctl::ChooseFont;
using ctl::ParamViewer;

constexpr unsigned kMinViewerLineLength = KAVRINW_MIN_MAP_LINE_LENGTH;
constexpr unsigned kMaxViewerLineLength = KAVRINW_MAX_MAP_LINE_LENGTH;
constexpr unsigned kMinViewerTabSize = KAVRINW_MIN_TAB_SIZE;
constexpr unsigned kMaxViewerTabSize = KAVRINW_MAX_TAB_SIZE;
constexpr int kPointsPerInch = 72;

// Turns tenths of a point into display text, with a decimal only when needed: 100 gives "10", 105
// gives "10.5".
QString sizeText(int tenths) {
    return tenths % 10 == 0 ? QString::number(tenths / 10) : QString::number(tenths / 10.0, 'f', 1);
}

}  // namespace

// ---- WKVDlgChooseFont -------------------------------------------------------------------------------

WKVDlgChooseFont::WKVDlgChooseFont(QWidget *parent, const FontSelection &start) : QDialog(parent), start_(start) {
    controls_ = qtkit::buildDialog(*this, DLG_CHOOSE_FONT);
    qtkit::applyFrame(*this, DLG_CHOOSE_FONT);
    if (parent) move(qtkit::templatePosition(DLG_CHOOSE_FONT, parent, font()));
    connect(controls_.get<QAbstractButton>(ctl::Button::Ok), &QAbstractButton::clicked, this, &QDialog::accept);
    connect(controls_.get<QAbstractButton>(ctl::Button::Cancel), &QAbstractButton::clicked, this, &QDialog::reject);
    if (auto *sample = controls_.get<QLabel>(ChooseFont::Sample)) {
        sample->setAlignment(Qt::AlignCenter);
        sample->setText(tableText(str::FontSample));
    }

    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    QComboBox *faces = combo(ChooseFont::FaceName);
    faces->addItems(families);
    // The start's face, or the family the system gives for it.
    const QFont startFont = makeFont(start.logicalFont);
    QString face = QString::fromLocal8Bit(start.logicalFont.faceName.data(),
                                          static_cast<qsizetype>(start.logicalFont.faceName.size()));
    // Qt::MatchFixedString ignores case, so a stored face name need not match the family's
    // spelling. If the system's substitute is not listed either, the first entry is taken.
    if (faces->findText(face, Qt::MatchFixedString) < 0) face = QFontInfo(startFont).family();
    faces->setCurrentIndex(std::max(0, faces->findText(face, Qt::MatchFixedString)));
    // The style list is read from the selected face and the size list from face and style, so
    // these two calls must follow the face selection in this order.
    fillStyles(QFontDatabase::styleString(startFont));
    // Without a usable start size the dialog opens at 100 tenths, which is 10 points.
    fillSizes(start.pointSize > 0 ? start.pointSize : 100);

    // The signals are connected only after the first fill, so building the lists does not run
    // these handlers. A new face rebuilds both dependent lists while trying to keep the current
    // style and size; chosen() can still read the old size here because fillSizes() has not
    // cleared its box yet.
    connect(faces, &QComboBox::currentIndexChanged, this, [this] {
        fillStyles(combo(ChooseFont::Style)->currentText());
        fillSizes(chosen().pointSize);
        updateSample();
    });
    connect(combo(ChooseFont::Style), &QComboBox::currentIndexChanged, this, [this] { updateSample(); });
    connect(combo(ChooseFont::Size), &QComboBox::currentIndexChanged, this, [this] { updateSample(); });
    updateSample();
}

QComboBox *WKVDlgChooseFont::combo(ChooseFont id) const { return controls_.get<QComboBox>(id); }

void WKVDlgChooseFont::fillStyles(const QString &keep) {
    QComboBox *styles = combo(ChooseFont::Style);
    // Clearing and refilling would emit index changes and redraw the sample from a half-filled
    // box. The caller updates the sample once everything is in place.
    const QSignalBlocker blocker(styles);
    styles->clear();
    styles->addItems(QFontDatabase::styles(combo(ChooseFont::FaceName)->currentText()));
    const QString family = combo(ChooseFont::FaceName)->currentText();
    int at = styles->findText(keep, Qt::MatchFixedString);
    // Else the family's upright style of normal weight.
    for (int i = 0; at < 0 && i < styles->count(); ++i) {
        const QString style = styles->itemText(i);
        if (!QFontDatabase::italic(family, style) && QFontDatabase::weight(family, style) == QFont::Normal &&
            !style.contains(QStringLiteral("Condensed"), Qt::CaseInsensitive))
            at = i;
    }
    // With neither the kept style nor an upright one found, the index is still -1 and the first
    // style is used.
    styles->setCurrentIndex(std::max(0, at));
}

// Rebuilds the size list so that keepTenths is in it and selected, even if the font does not offer
// it: offered sizes of 10 and 11 points with 105 to keep give 100, 105, 110.
void WKVDlgChooseFont::fillSizes(int keepTenths) {
    QComboBox *sizes = combo(ChooseFont::Size);
    const QSignalBlocker blocker(sizes);
    sizes->clear();
    QList<int> points = QFontDatabase::pointSizes(combo(ChooseFont::FaceName)->currentText(), combo(ChooseFont::Style)->currentText());
    if (points.isEmpty()) points = QFontDatabase::standardSizes();
    std::vector<int> tenths;
    for (const int p : points) tenths.push_back(p * 10);
    if (std::find(tenths.begin(), tenths.end(), keepTenths) == tenths.end()) tenths.push_back(keepTenths);
    std::sort(tenths.begin(), tenths.end());
    // The tenths travel as item data, and chosen() and the searches use that data; the text is for
    // display only.
    for (const int t : tenths) sizes->addItem(sizeText(t), t);
    sizes->setCurrentIndex(std::max(0, sizes->findData(keepTenths)));
}

void WKVDlgChooseFont::updateSample() {
    if (auto *sample = controls_.get<QLabel>(ChooseFont::Sample)) sample->setFont(makeFont(chosen().logicalFont));
}

// Selecting another face runs the connected handler, which refills the style and size lists. Set
// the face before the style, or the style may be replaced when the new face lacks it.
void WKVDlgChooseFont::setFace(const QString &family) {
    QComboBox *faces = combo(ChooseFont::FaceName);
    faces->setCurrentIndex(faces->findText(family, Qt::MatchFixedString));
}

void WKVDlgChooseFont::setStyle(const QString &style) {
    QComboBox *styles = combo(ChooseFont::Style);
    styles->setCurrentIndex(styles->findText(style, Qt::MatchFixedString));
}

void WKVDlgChooseFont::setPointSize(int tenths) {
    QComboBox *sizes = combo(ChooseFont::Size);
    int at = sizes->findData(tenths);
    // A size not in the list is appended at the end, out of order, until the next face change
    // sorts the list again.
    if (at < 0) {
        sizes->addItem(sizeText(tenths), tenths);
        at = sizes->count() - 1;
    }
    sizes->setCurrentIndex(at);
}

FontSelection WKVDlgChooseFont::chosen() const {
    // Starting from the original record carries over the fields that have no control here.
    FontSelection result = start_;
    const QString family = combo(ChooseFont::FaceName)->currentText();
    const QString style = combo(ChooseFont::Style)->currentText();
    const int tenths = combo(ChooseFont::Size)->currentData().toInt();
    LogicalFont &logical = result.logicalFont;
    logical.faceName = toLocalText(family);
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    // A character height, as the font dialog gives it: negative.
    logical.height = static_cast<int16_t>(-std::lround(tenths / 10.0 * dpi / kPointsPerInch));
    // QFontDatabase gives a negative weight for an unknown family and style pair; normal weight,
    // 400, stands in for it.
    logical.weight = static_cast<int16_t>(QFontDatabase::weight(family, style) > 0 ? QFontDatabase::weight(family, style) : 400);
    logical.italic = QFontDatabase::italic(family, style) ? 1 : 0;
    result.pointSize = tenths;
    return result;
}

// ---- WKVDlgParamViewer ----------------------------------------------------------------------------

WKVDlgParamViewer::WKVDlgParamViewer(WKVDlgViewer &viewer) : QDialog(&viewer), viewer_(viewer), main_(viewer.main()) {
    controls_ = qtkit::buildDialog(*this, DLG_PARAM_VIEWER);
    qtkit::applyFrame(*this, DLG_PARAM_VIEWER);
    move(qtkit::templatePosition(DLG_PARAM_VIEWER, &viewer, font()));

    const ViewerParameters &p = main_.viewerParameters();
    qtkit::setEditText(controls_.get<QLineEdit>(ParamViewer::LineLength), QString::number(p.lineLength));
    qtkit::setEditText(controls_.get<QLineEdit>(ParamViewer::TabSize), QString::number(p.tabSize));
    setChecked(ParamViewer::GenerateMessage, p.generateMessage);
    setChecked(ParamViewer::StandardHeader, p.standardHeader);
    setChecked(ParamViewer::MinimumHeader, p.minimumHeader);
    setChecked(ParamViewer::MaximumHeader, p.maximumHeader);
    setChecked(ParamViewer::ExpandTabs, p.expandTabs);
    setChecked(ParamViewer::AlwaysOnTop, p.alwaysOnTop);
    setChecked(ParamViewer::LineWrap, p.lineWrap);
    setChecked(ParamViewer::ThreadsTree, p.threadsTree);
    setChecked(ParamViewer::StripEmptyLines, p.stripEmptyLines);
    controls_.get<QLabel>(ParamViewer::FontDescription)->setText(fontDescription(main_.viewerFontValues()));

    // Generic in the id because the buttons come from two enumerations, ParamViewer and Button.
    const auto onClick = [this](auto id, auto handler) {
        connect(controls_.get<QAbstractButton>(id), &QAbstractButton::clicked, this, handler);
    };
    // The rule hangs on clicked, which setChecked() does not emit, so clearing the other boxes in
    // headerRule() cannot set off further calls.
    for (const ParamViewer id : {ParamViewer::StandardHeader, ParamViewer::MaximumHeader, ParamViewer::MinimumHeader})
        onClick(id, [this, id] { headerRule(id); });
    onClick(ParamViewer::LineWrap, [this] {
        controls_.find(ParamViewer::LineLength)->setEnabled(isChecked(ParamViewer::LineWrap));
    });
    onClick(ParamViewer::ExpandTabs, [this] {
        controls_.find(ParamViewer::TabSize)->setEnabled(isChecked(ParamViewer::ExpandTabs));
    });
    onClick(ParamViewer::SelectFont, [this] { selectFontCommand(); });
    onClick(ctl::Button::Ok, [this] { accept(); });
    onClick(ctl::Button::Cancel, [this] { reject(); });
}

QString WKVDlgParamViewer::fontDescription(const ViewerFontValues &values) {
    // Integer division drops the fraction: 105 tenths is described as 10 points.
    return tableText(str::FontDescription, {std::string_view(values.faceName), values.pointSize / 10});
}

// Returns QDialog::Accepted only when accept() got past its checks.
int WKVDlgParamViewer::run() { return exec(); }

bool WKVDlgParamViewer::isChecked(ParamViewer id) const {
    const auto *box = controls_.get<QAbstractButton>(id);
    return box && box->isChecked();
}

void WKVDlgParamViewer::setChecked(ParamViewer id, bool on) {
    if (auto *box = controls_.get<QAbstractButton>(id)) box->setChecked(on);
}

// Keeps at most one of the three header boxes checked. Unchecking one changes nothing else, so
// having none checked is allowed.
void WKVDlgParamViewer::headerRule(ParamViewer id) {
    if (!isChecked(id)) return;
    for (const ParamViewer other : {ParamViewer::StandardHeader, ParamViewer::MaximumHeader, ParamViewer::MinimumHeader})
        if (other != id) setChecked(other, false);
}

// Reports a rejected number and puts the focus on its edit. The dialog stays open because accept()
// returns without reaching the base class.
void WKVDlgParamViewer::refuse(int textId, ParamViewer focus) {
    showMessage(this, textId, qtkit::MessageIcon::Error);
    controls_.find(focus)->setFocus();
}

void WKVDlgParamViewer::accept() {
    // Both numbers are checked, also while their edits are disabled.
    const auto number = [this](ParamViewer id) {
        return dialogNumber(toLocalText(controls_.get<QLineEdit>(id)->text()));
    };
    const std::optional<uint16_t> length = number(ParamViewer::LineLength);
    // An empty optional means the text gave no number; it is tested first because dereferencing it
    // would be undefined. Both limits are themselves accepted values.
    if (!length || *length < kMinViewerLineLength || *length > kMaxViewerLineLength)
        return refuse(str::ViewerLineLengthRange, ParamViewer::LineLength);
    const std::optional<uint16_t> tab = number(ParamViewer::TabSize);
    if (!tab || *tab < kMinViewerTabSize || *tab > kMaxViewerTabSize) return refuse(str::TabSizeRange, ParamViewer::TabSize);

    // Nothing has been stored up to here, so a refused number leaves the old parameters whole.
    // Working on a copy keeps any field this dialog does not set.
    ViewerParameters p = main_.viewerParameters();
    p.lineLength = static_cast<int16_t>(*length);
    p.tabSize = static_cast<int16_t>(*tab);
    p.generateMessage = isChecked(ParamViewer::GenerateMessage);
    p.standardHeader = isChecked(ParamViewer::StandardHeader);
    p.minimumHeader = isChecked(ParamViewer::MinimumHeader);
    p.maximumHeader = isChecked(ParamViewer::MaximumHeader);
    p.expandTabs = isChecked(ParamViewer::ExpandTabs);
    p.alwaysOnTop = isChecked(ParamViewer::AlwaysOnTop);
    p.lineWrap = isChecked(ParamViewer::LineWrap);
    p.threadsTree = isChecked(ParamViewer::ThreadsTree);
    p.stripEmptyLines = isChecked(ParamViewer::StripEmptyLines);
    main_.setViewerParameters(p);

    viewer_.setAlwaysOnTop(p.alwaysOnTop != 0);
    viewer_.refresh();
    // The base version closes the dialog; an unqualified call would enter this override again.
    QDialog::accept();
}

void WKVDlgParamViewer::selectFontCommand() {
    FontSelection start = main_.fontSelection();
    // The size comes from the viewer's stored font values and replaces the one in the selection
    // record.
    start.pointSize = main_.viewerFontValues().pointSize;
    WKVDlgChooseFont selector(this, start);
    if (selector.exec() != QDialog::Accepted) return;
    const FontSelection chosen = selector.chosen();
    // The new font replaces the one in use and goes to the viewer at once.
    main_.fontSelection() = chosen;
    // The font must be set before the next call, which hands the list a pointer to the main
    // dialog's font object.
    main_.setViewerFont(makeFont(chosen.logicalFont));
    FOLDLISTCHANGEFONT(viewer_.foldList(), &main_.viewerFont());
    // The same choice is also stored as separate plain values; their face and point size feed the
    // description label here, and the size is where the next font selection starts.
    ViewerFontValues values;
    values.faceName = chosen.logicalFont.faceName;
    values.height = chosen.logicalFont.height;
    values.pointSize = static_cast<int16_t>(chosen.pointSize);
    values.weight = chosen.logicalFont.weight;
    values.italic = chosen.logicalFont.italic;
    main_.setViewerFontValues(values);
    controls_.get<QLabel>(ParamViewer::FontDescription)->setText(fontDescription(values));
}

}  // namespace wkavrin
