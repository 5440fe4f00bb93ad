// WKVDlgMain: the application's working surface, the only client of the
// frame window.  It owns the persistent settings (its controls and members),
// the source list and the viewer font; the other dialogs reach them through
// the application object.
#pragma once

#include <QBrush>
#include <QFont>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/settings_codec.h"
#include "app/local_text.h"
#include "app/resources/templates.h"
#include "app/core/run_options.h"
#include "app/source_list.h"
#include "app/viewer_font.h"
#include "qtkit/dialog_builder.h"

class QListView;

namespace qtkit {
class HintLine;
}

namespace wkavrin {

class WKVAppli;

// The counters of the last conversion run.  Wider than 16 bits: a large
// cabinet must not show a negative total.
struct RunCounters {
    int total = 0;
    int processed = 0;
    int errors = 0;
};

// The selectors behind the add (257) and destination (258) buttons.  A
// source selector gets the selector mode (1 filing cabinet, 0 classic) and
// returns the chosen file specifications in order, or nothing on Cancel; a
// destination selector returns the chosen directory, or nothing.
using ChooseSources = std::function<std::optional<std::vector<std::string>>(int16_t mode)>;
using ChooseDestination = std::function<std::optional<std::string>()>;

class WKVDlgMain : public QWidget {
    Q_OBJECT
public:
    // Captures the start-up directory, builds the dialog from DLG_MAIN and
    // starts with an empty source list.
    explicit WKVDlgMain(WKVAppli &appli, QWidget *parent = nullptr);
    // Releases the library (KAVRINEXIT).
    ~WKVDlgMain() override;

    // The set-up steps once the window exists: library version, settings,
    // edit limits, library initialisation, window position, viewer font.
    // False when the program must end (a message has been shown and the
    // dialog has closed).
    bool setupWindow();

    WKVAppli &appli() const { return appli_; }
    const qtkit::Controls &controls() const { return controls_; }
    template <class W>
    W *control(ctl::Main id) const {
        return controls_.get<W>(id);
    }

    // The start-up directory and names in it ("%s/%s").
    const std::string &startupDirectory() const { return startupDirectory_; }
    std::string startupPath(std::string_view name) const;
    std::string settingsPath() const { return startupPath("wkavrin.ini"); }
    std::string helpPath() const { return startupPath("wkavrin.hlp"); }
    std::string viewerTemporaryPath() const { return startupPath("viewer.tmp"); }

    // Control states by id.
    bool isChecked(ctl::Main id) const;
    void setChecked(ctl::Main id, bool checked);
    QString text(ctl::Main id) const;
    void setText(ctl::Main id, const QString &text);
    void enable(ctl::Main id, bool enabled);
    void clear(ctl::Main id);  // uncheck and disable

    // Persistent members (the settings file keeps them).
    const ViewerParameters &viewerParameters() const { return viewerParameters_; }
    void setViewerParameters(const ViewerParameters &p) { viewerParameters_ = p; }
    WindowPosition mainWindowPosition() const { return mainWindowPosition_; }
    void setMainWindowPosition(const WindowPosition &p) { mainWindowPosition_ = p; }
    WindowPosition classicSelectorPosition() const { return classicSelectorPosition_; }
    void setClassicSelectorPosition(const WindowPosition &p) { classicSelectorPosition_ = p; }
    WindowPosition cabinetInspectorPosition() const { return cabinetInspectorPosition_; }
    void setCabinetInspectorPosition(const WindowPosition &p) { cabinetInspectorPosition_ = p; }
    WindowPosition fileViewerPosition() const { return fileViewerPosition_; }
    void setFileViewerPosition(const WindowPosition &p) { fileViewerPosition_ = p; }
    SortSettings sortSettings() const { return sort_; }
    void setSortSettings(const SortSettings &s) { sort_ = s; }
    const std::string &cabinetDirectory() const { return cabinetDirectory_; }
    void setCabinetDirectory(std::string dir) { cabinetDirectory_ = std::move(dir); }

    // The viewer font: its saved values, the selector's data and the font.
    const ViewerFontValues &viewerFontValues() const { return viewerFontValues_; }
    void setViewerFontValues(const ViewerFontValues &v) { viewerFontValues_ = v; }
    FontSelection &fontSelection() { return fontSelection_; }
    const QFont &viewerFont() const { return viewerFont_; }
    void setViewerFont(const QFont &font) { viewerFont_ = font; }

    // Other members.
    int16_t selectorMode() const { return selectorMode_; }  // of the last add: 1 filing cabinet
    void setSelectorMode(int16_t mode) { selectorMode_ = mode; }
    RunCounters &counters() { return counters_; }
    SourceListModel &sources() { return sources_; }
    const SourceListModel &sources() const { return sources_; }
    QListView *sourceList() const;
    const QBrush &highlightBrush() const { return highlightBrush_; }
    const QBrush &windowBrush() const { return windowBrush_; }

    // The settings as the file keeps them, and one field applied from values
    // (texts and check states to the controls, the rest to the members; an
    // output format read as 1 applies its rule at once).
    SettingsValues collectSettings() const;
    void applySettingsField(SettingsField field, const SettingsValues &values);
    // The defaults over everything but the destination, file name, extension
    // and cabinet directory.
    void applyDefaults();

    // Enabling rules.
    void singleFileRules();
    void multipleFilesRules();
    void textFormatRules();
    void databaseExportRules();
    void tapcisRules();
    void wrapRule();
    void tabRule();
    // After loading: the wrap and TAB rules and the single or multiple files
    // choice (disabling only).
    void loadedStateRules();

    // The rules behind the header and the text/map check boxes: checking one
    // unchecks the others of its kind; unchecking changes nothing else.
    void headerRule(ctl::Main id);
    void textMapRule(ctl::Main id);

    // The output controls as they stand, and the run options made of them.
    OutputChoice outputChoice() const;
    kavrin::Options runOptions() const;

    // Until a selector is set its button stays disabled.
    void setSourceSelector(ChooseSources selector);
    void setDestinationSelector(ChooseDestination selector);

    // Commands.
    void addSourcesCommand();
    void removeSelectedCommand();
    void emptySourcesCommand();
    void destinationCommand();
    // The run checks in their order, then the status dialog.
    void runCommand();
    void exitCommand();
    void aboutCommand();
    void helpCommand();
    // Closes the dialog; the frame then closes (posted).
    void closeDialog();

signals:
    void dialogClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectCommands();
    // Counts the files of every entry into the run total, last entry first,
    // and asks once about invalid entries.  False when the user cancels.
    bool checkSourceEntries();
    void removeSourceRows(std::vector<int> rows);
    // Shows a failed check's message and moves the focus to the edit.
    void refuse(int textId, std::optional<ctl::Main> focusId = std::nullopt);
    void setTextLimits();
    void buildViewerFont();

    WKVAppli &appli_;
    std::string startupDirectory_;
    qtkit::Controls controls_;
    qtkit::HintLine *hintLine_ = nullptr;
    QBrush highlightBrush_;
    QBrush windowBrush_;
    SourceListModel sources_;

    ViewerParameters viewerParameters_;
    WindowPosition mainWindowPosition_;
    WindowPosition classicSelectorPosition_;
    WindowPosition cabinetInspectorPosition_;
    WindowPosition fileViewerPosition_;
    SortSettings sort_;
    std::string cabinetDirectory_;
    ViewerFontValues viewerFontValues_;
    FontSelection fontSelection_;
    QFont viewerFont_;

    int16_t selectorMode_ = 1;
    RunCounters counters_;
    ChooseSources sourceSelector_;
    ChooseDestination destinationSelector_;
};

}  // namespace wkavrin
