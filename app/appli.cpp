#include "app/appli.h"

#include <QApplication>

#include "app/browser.h"
#include "app/cabinet_window.h"
#include "app/core/string_table.h"
#include "app/dlg_main.h"
#include "app/frame_window.h"
#include "app/messages.h"
#include "app/resources/pictures.h"
#include "qtkit/help_window.h"
#include "qtkit/resources.h"

namespace wkavrin {

namespace {

WKVAppli *current = nullptr;

// Selector mode 0 of the add button is the classic selector, 1 the cabinet
// inspector.
constexpr int16_t kClassicSelector = 0;

// The main dialog's add and destination buttons open the selectors.  The
// inspector locates CABINET.DAT with the selector's directory mode.
void connectSelectors(WKVDlgMain &main) {
    main.setSourceSelector([&main](int16_t mode) -> std::optional<std::vector<std::string>> {
        if (mode == kClassicSelector) return chooseSourceFiles(main);
        InspectorServices services;
        services.locateCabinet = [&main](QWidget *owner) {
            return chooseWatchedDirectory(main, owner, tableText(str::CompuServePathCaption), "CABINET.DAT",
                                          str::CabinetFoundHere);
        };
        return chooseFromCabinet(main, std::move(services));
    });
    main.setDestinationSelector([&main] { return chooseDestinationDirectory(main); });
}

}  // namespace

WKVAppli::WKVAppli() {
    qtkit::Resources resources;
    resources.string = &loadString;
    resources.picture = &picture;
    resources.pictureBase = 1000;
    resources.captionBase = str::ButtonCaptionBase;
    qtkit::setResources(resources);
    help_ = std::make_unique<qtkit::HelpService>(tableText(str::HelpCaption),
                                                 tableText(str::HelpFileMissing, {std::string_view("%1")}));
    current = this;
}

WKVAppli::~WKVAppli() {
    delete frame_.data();
    if (current == this) current = nullptr;
}

WKVAppli *WKVAppli::instance() { return current; }

WKVDlgMain *WKVAppli::mainDialog() const { return mainDialog_; }

WKVFrameWindow *WKVAppli::frameWindow() const { return frame_; }

void WKVAppli::start() {
    settingsSaved_ = false;
    mainDialog_ = new WKVDlgMain(*this);
    connectSelectors(*mainDialog_);
    frame_ = new WKVFrameWindow(*this, mainDialog_);
    connect(frame_, &QObject::destroyed, this, &WKVAppli::finished);
    if (mainDialog_->setupWindow()) frame_->show();
}

int WKVAppli::run() {
    connect(this, &WKVAppli::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    start();
    return QApplication::exec();
}

void WKVAppli::helpContext(int context) {
    if (mainDialog_) help_->showContext(fromLocalText(mainDialog_->helpPath()), context);
    helpUsed_ = true;
}

void WKVAppli::quitHelp() { help_->quit(); }

bool WKVAppli::canClose() {
    if (helpUsed_) quitHelp();
    return true;
}

}  // namespace wkavrin
