// WKVDlgParamViewer: how the file viewer converts and shows a file (line
// wrap and length, tabs, the thread tree, always on top, header and text,
// empty lines) and its font, chosen in WKVDlgChooseFont.  The values live in
// the main dialog; a chosen font applies to the open viewer at once and stays
// chosen even when the parameters are cancelled afterwards.
#pragma once

#include <QDialog>

#include "app/resources/templates.h"
#include "app/viewer_font.h"
#include "qtkit/dialog_builder.h"

class QComboBox;
class QLabel;

namespace wkavrin {

class WKVDlgViewer;
class WKVDlgMain;

// The font selector: face, style and size only, with a sample.
class WKVDlgChooseFont : public QDialog {
    Q_OBJECT
public:
    // Starts from the selection's logical font and point size.
    WKVDlgChooseFont(QWidget *parent, const FontSelection &start);

    const qtkit::Controls &controls() const { return controls_; }
    // What the user chose: the start's record with the face, height, weight,
    // italic byte and point size (tenths) replaced.
    FontSelection chosen() const;
    // The choices, as the combo boxes hold them.
    void setFace(const QString &family);
    void setStyle(const QString &style);
    void setPointSize(int tenths);

private:
    void fillStyles(const QString &keep);
    void fillSizes(int keepTenths);
    void updateSample();
    QComboBox *combo(ctl::ChooseFont id) const;

    qtkit::Controls controls_;
    FontSelection start_;
};

class WKVDlgParamViewer : public QDialog {
    Q_OBJECT
public:
    explicit WKVDlgParamViewer(WKVDlgViewer &viewer);

    const qtkit::Controls &controls() const { return controls_; }
    // Modal over the viewer; on OK the values are stored, the viewer's
    // always-on-top state is set and it shows its file again.
    int run();
    // The font selector; a font chosen there applies at once.
    void selectFontCommand();
    // "%s - %d pts": face and whole points.
    static QString fontDescription(const ViewerFontValues &values);

protected:
    void accept() override;

private:
    void headerRule(ctl::ParamViewer id);
    void setChecked(ctl::ParamViewer id, bool on);
    bool isChecked(ctl::ParamViewer id) const;
    void refuse(int textId, ctl::ParamViewer focus);

    WKVDlgViewer &viewer_;
    WKVDlgMain &main_;
    qtkit::Controls controls_;
};

}  // namespace wkavrin
