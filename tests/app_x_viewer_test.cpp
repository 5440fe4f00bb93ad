// The file viewer in the real program under a real X server, opened from the
// classic selector: what a window manager reads from it (always on top, a
// minimum size, resizable), real clicks reaching it while the modal selector
// is open, and its position stored alike by its Exit button and by a window
// manager's close request.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/resources/templates.h"
#include "app_test_support.h"
#include "app_x_support.h"

namespace {

namespace kt = kavrin::testing;
namespace ctl = wkavrin::ctl;
using namespace std::chrono_literals;

const std::string kMainTitle = "Kavrin for Windows 1.20";
const std::string kSelectorTitle = "WinKavrin 1.20 - Source files selector";
const std::string kViewerTitle = "Kavrin for Windows 1.20 - File Viewer";
const std::string kParametersTitle = "Kavrin for Windows 1.20 - Viewer parameters";

int id(ctl::Main control) { return static_cast<int>(control); }
int id(ctl::Viewer control) { return static_cast<int>(control); }
int id(ctl::ParamViewer control) { return static_cast<int>(control); }
int id(ctl::Button control) { return static_cast<int>(control); }

// A first start's settings with the classic selector and always on top as
// given.
std::string settings(bool alwaysOnTop) {
    std::string text(kt::kDefaultSettingsFile);
    const auto replace = [&text](const std::string &from, const std::string &to) {
        const size_t at = text.find(from);
        if (at != std::string::npos) text.replace(at, from.size(), to);
    };
    replace("[Viewer Parameters]=80,1,1,0,0,1,0,", std::string("[Viewer Parameters]=80,1,1,0,0,1,") +
                                                       (alwaysOnTop ? "1," : "0,"));
    replace("[CompuServe File Cabinet]=1,", "[CompuServe File Cabinet]=0,");
    return text;
}

// The viewer's position as the settings file holds it (the fourth of
// "[Windows Positions]=").
kt::Rect storedViewerPosition(const std::string &settingsText) {
    const std::string key = "[Windows Positions]=";
    const size_t at = settingsText.find(key);
    if (at == std::string::npos) return {};
    std::istringstream in(settingsText.substr(at + key.size(), settingsText.find('\r', at) - at - key.size()));
    std::vector<int> numbers;
    for (std::string field; std::getline(in, field, ',');) numbers.push_back(std::stoi(field));
    if (numbers.size() != 16) return {};
    return {numbers[12], numbers[13], numbers[14], numbers[15]};
}

bool has(const std::vector<std::string> &atoms, const std::string &atom) {
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// Ready once the control is reported, so that it can be clicked.
auto withControl(int control) {
    return [control](const kt::ProbedWindow &w) { return w.controls.contains(control); };
}

class ViewerOnX : public ::testing::Test {
protected:
    // The program with the given settings, the classic selector opened from
    // the main window and the viewer from the selector, all by clicks.
    void start(bool alwaysOnTop) {
        kt::writeFileBytes(dir.file("wkavrin.ini"), settings(alwaysOnTop));
        program = std::make_unique<kt::ProgramOnX>(*server, KAVRIN_WKAVRIN, KAVRIN_WINDOW_PROBE, dir.path());
        const auto main = program->waitForWindow(kMainTitle, withControl(id(ctl::Main::AddSources)));
        ASSERT_TRUE(main) << program->output();
        mainWindow = *main;
        ASSERT_TRUE(program->clickControl(mainWindow, id(ctl::Main::AddSources)));
        const auto selector = program->waitForWindow(kSelectorTitle, withControl(id(ctl::Button::View)));
        ASSERT_TRUE(selector) << program->output();
        selectorWindow = *selector;
        openViewer();
    }
    void openViewer() {
        ASSERT_TRUE(program->clickControl(selectorWindow, id(ctl::Button::View)));
        const auto viewer = program->waitForWindow(kViewerTitle, withControl(id(ctl::Viewer::Exit)));
        ASSERT_TRUE(viewer) << program->output();
        viewerWindow = *viewer;
    }
    // Moves and sizes the viewer and waits until it has laid itself out.
    void placeViewer(const kt::Rect &where) {
        ASSERT_TRUE(kt::placeWindow(*server, viewerWindow.id, where));
        const auto placed = program->waitForWindow(kViewerTitle, [&](const kt::ProbedWindow &w) {
            return w.id == viewerWindow.id && w.geometry == where && w.controls.contains(id(ctl::Viewer::Exit));
        });
        ASSERT_TRUE(placed) << program->output();
        viewerWindow = *placed;
    }
    // The viewer's properties once check holds for them (up to 20 seconds);
    // the last ones read otherwise.
    std::string viewerPropertiesOnce(const std::function<bool(const std::string &)> &check) {
        std::string properties;
        for (auto deadline = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < deadline;) {
            const auto viewer = program->waitForWindow(kViewerTitle, withControl(id(ctl::Viewer::Exit)), 200ms);
            if (!viewer) continue;
            viewerWindow = *viewer;
            properties = kt::windowProperties(*server, viewer->id, "_NET_WM_STATE WM_NORMAL_HINTS _MOTIF_WM_HINTS");
            // A window that went meanwhile has no properties to check.
            if (properties.find("WM_NORMAL_HINTS(") != std::string::npos && check(properties)) break;
        }
        return properties;
    }
    // Through the parameters dialog, by clicks: always on top toggled, OK.
    void toggleAlwaysOnTop() {
        ASSERT_TRUE(program->clickControl(viewerWindow, id(ctl::Viewer::Parameters)));
        const auto parameters = program->waitForWindow(kParametersTitle, withControl(id(ctl::ParamViewer::AlwaysOnTop)));
        ASSERT_TRUE(parameters) << program->output();
        ASSERT_TRUE(program->clickControl(*parameters, id(ctl::ParamViewer::AlwaysOnTop)));
        ASSERT_TRUE(program->clickControl(*parameters, id(ctl::Button::Ok)));
        ASSERT_TRUE(program->waitUntilGone(parameters->id)) << program->output();
    }

    void SetUp() override {
        KAVRIN_SKIP_WITHOUT_X_TOOLS();
        server = std::make_unique<kt::XServer>();
        ASSERT_TRUE(server->running()) << "Xvfb did not start";
    }

    kt::ScratchDirectory dir;
    std::unique_ptr<kt::XServer> server;
    std::unique_ptr<kt::ProgramOnX> program;
    kt::ProbedWindow mainWindow, selectorWindow, viewerWindow;
};

bool above(const std::string &properties) { return has(kt::netWmState(properties), "_NET_WM_STATE_ABOVE"); }

TEST_F(ViewerOnX, StaysOnTopAsItsParameterSaysAndIsResizableDownTo300By150) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    const std::string properties = viewerPropertiesOnce(above);
    EXPECT_TRUE(above(properties)) << properties;
    const kt::SizeHints size = kt::sizeHints(properties);
    ASSERT_TRUE(size.minimum) << properties;
    EXPECT_EQ(*size.minimum, std::make_pair(300, 150)) << properties;
    EXPECT_TRUE(!size.maximum || (size.maximum->first > 300 && size.maximum->second > 150)) << properties;
    // A Motif window manager offers resizing and draws the resize handle
    // unless the functions and decorations given leave them out.
    const std::vector<unsigned long> motif = kt::motifHints(properties);
    ASSERT_GE(motif.size(), 3u) << properties;
    EXPECT_TRUE(!(motif[0] & 0x1) || kt::motifOffers(motif[1], 0x2)) << "resize among the functions";
    EXPECT_TRUE(!(motif[0] & 0x2) || kt::motifOffers(motif[2], 0x4)) << "a resize handle among the decorations";

    // Turned off and on again in the parameters dialog, the open viewer
    // follows at once.
    ASSERT_NO_FATAL_FAILURE(toggleAlwaysOnTop());
    const std::string off = viewerPropertiesOnce([](const std::string &p) { return !above(p); });
    EXPECT_FALSE(above(off)) << off;
    ASSERT_NO_FATAL_FAILURE(toggleAlwaysOnTop());
    const std::string on = viewerPropertiesOnce(above);
    EXPECT_TRUE(above(on)) << on;
}

TEST_F(ViewerOnX, ANewViewerIsAnOrdinaryWindowWhenAlwaysOnTopIsOff) {
    ASSERT_NO_FATAL_FAILURE(start(false));
    const std::string properties = viewerPropertiesOnce([](const std::string &) { return true; });
    EXPECT_FALSE(above(properties)) << properties;
    EXPECT_FALSE(has(kt::netWmState(properties), "_NET_WM_STATE_STAYS_ON_TOP")) << properties;
}

// Clicks reach the viewer while the modal selector is open; Exit stores the
// viewer's position (a new viewer takes it), and so does a close request.
TEST_F(ViewerOnX, ExitAndACloseRequestBothStoreThePositionWhileTheSelectorIsOpen) {
    ASSERT_NO_FATAL_FAILURE(start(false));
    const kt::Rect first{200, 150, 520, 380};
    ASSERT_NO_FATAL_FAILURE(placeViewer(first));
    ASSERT_TRUE(program->clickControl(viewerWindow, id(ctl::Viewer::Exit)));
    ASSERT_TRUE(program->waitUntilGone(viewerWindow.id)) << "the click closes the viewer\n" << program->output();

    ASSERT_NO_FATAL_FAILURE(openViewer());
    EXPECT_EQ(viewerWindow.geometry, first) << "a new viewer takes the position Exit stored";

    const kt::Rect second{260, 170, 480, 300};
    ASSERT_NO_FATAL_FAILURE(placeViewer(second));
    ASSERT_TRUE(kt::sendCloseRequest(*server, viewerWindow.id));
    ASSERT_TRUE(program->waitUntilGone(viewerWindow.id)) << "the close request closes the viewer\n" << program->output();
    ASSERT_NO_FATAL_FAILURE(openViewer());
    EXPECT_EQ(viewerWindow.geometry, second) << "a new viewer takes the position the close request stored";

    // Out through the selector's Cancel and the main window's Exit: the
    // settings file holds the position of the viewer the selector closed.
    ASSERT_TRUE(program->clickControl(selectorWindow, id(ctl::Button::Cancel)));
    ASSERT_TRUE(program->waitUntilGone(selectorWindow.id)) << program->output();
    ASSERT_TRUE(program->clickControl(mainWindow, id(ctl::Main::Exit)));
    const kt::ProgramRun run = program->finish();
    ASSERT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(storedViewerPosition(kt::readFileBytes(dir.file("wkavrin.ini"))), second);
}

}  // namespace
