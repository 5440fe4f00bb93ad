// The windows as a window manager sees them, under a real X server: Xvfb on
// a display it picks itself, the real program on it, and xprop reading the
// hints a window manager draws the frame by.  The main window and every
// dialog whose template has no sizing border are of a fixed size, so their
// hints must offer neither resizing, nor a sizing border, nor maximizing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/resources/templates.h"
#include "app_test_support.h"
#include "app_x_support.h"
#include "testing/cim_writer.h"

namespace {

namespace kt = kavrin::testing;
namespace ctl = wkavrin::ctl;
namespace w = kavrin::writer;

// Motif functions and decorations.
constexpr unsigned long kHintsFunctions = 0x1, kHintsDecorations = 0x2;
constexpr unsigned long kFunctionResize = 0x2, kFunctionMove = 0x4, kFunctionMinimize = 0x8,
                        kFunctionMaximize = 0x10, kFunctionClose = 0x20;
constexpr unsigned long kDecorationBorder = 0x2, kDecorationResizeHandle = 0x4, kDecorationTitle = 0x8,
                        kDecorationMenu = 0x10, kDecorationMinimize = 0x20, kDecorationMaximize = 0x40;

template <class Id>
int id(Id control) {
    return static_cast<int>(control);
}

// A fixed size (the same minimum and maximum), and Motif hints that give
// functions and decorations without resizing, a resize handle or
// maximizing.  Returns the hints for closer checks.
std::vector<unsigned long> expectFixedFrame(const kt::XServer &server, const kt::ProbedWindow &window) {
    const std::string hints = kt::windowProperties(server, window.id, "WM_NORMAL_HINTS _MOTIF_WM_HINTS");
    const kt::SizeHints size = kt::sizeHints(hints);
    EXPECT_TRUE(size.minimum && size.maximum && *size.minimum == *size.maximum) << window.title << "\n" << hints;
    const std::vector<unsigned long> motif = kt::motifHints(hints);
    EXPECT_GE(motif.size(), 3u) << window.title << "\n" << hints;
    if (motif.size() < 3) return motif;
    EXPECT_EQ(motif[0] & (kHintsFunctions | kHintsDecorations), kHintsFunctions | kHintsDecorations) << window.title;
    EXPECT_TRUE(kt::motifOffers(motif[1], kFunctionMove)) << window.title << "\n" << hints;
    EXPECT_FALSE(kt::motifOffers(motif[1], kFunctionResize)) << window.title << "\n" << hints;
    EXPECT_FALSE(kt::motifOffers(motif[1], kFunctionMaximize)) << window.title << "\n" << hints;
    EXPECT_TRUE(kt::motifOffers(motif[2], kDecorationBorder | kDecorationTitle)) << window.title << "\n" << hints;
    EXPECT_FALSE(kt::motifOffers(motif[2], kDecorationResizeHandle)) << window.title << "\n" << hints;
    EXPECT_FALSE(kt::motifOffers(motif[2], kDecorationMaximize)) << window.title << "\n" << hints;
    return motif;
}

TEST(WindowHints, TheMainWindowOffersNeitherResizingNorASizingBorderNorMaximizing) {
    KAVRIN_SKIP_WITHOUT_X_TOOLS();
    kt::XServer server;
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    kt::ScratchDirectory dir;
    kt::ProgramOnX program(server, KAVRIN_WKAVRIN, KAVRIN_WINDOW_PROBE, dir.path());
    const auto main = program.waitForWindow("Kavrin for Windows 1.20");
    ASSERT_TRUE(main) << program.output();
    const std::vector<unsigned long> motif = expectFixedFrame(server, *main);
    ASSERT_GE(motif.size(), 3u);
    EXPECT_EQ(motif[1], kFunctionMove | kFunctionMinimize | kFunctionClose) << "move, minimize and close";
    EXPECT_EQ(motif[2], kDecorationBorder | kDecorationTitle | kDecorationMenu | kDecorationMinimize)
        << "border, title, menu, minimize";
}

// Every dialog of a fixed template, opened by clicks as a user opens it,
// and a message box: About, the status dialog, a question, the classic
// selector, the viewer parameters and the font selector, the cabinet
// inspector and the message filter.
TEST(WindowHints, EveryFixedDialogOffersNeitherResizingNorMaximizing) {
    KAVRIN_SKIP_WITHOUT_X_TOOLS();
    kt::XServer server;
    ASSERT_TRUE(server.running()) << "Xvfb did not start";
    kt::ScratchDirectory dir;
    kavrin::testing::writeFileBytes(dir.file("a.msg"), w::encode(w::ForumMessageFile{}));
    w::Cabinet cabinet;
    w::Folder folder;
    folder.record = {"MIXED", "FLD", "Mixed", std::nullopt};
    folder.files = {{"00000001.MSG", w::encode(w::ForumMessageFile{})}};
    cabinet.folders.push_back(std::move(folder));
    const w::CabinetPaths paths = w::writeCabinet(dir.file("cim"), cabinet);
    std::string settings(kt::kDefaultSettingsFile);
    const auto replace = [&settings](const std::string &from, const std::string &to) {
        settings.replace(settings.find(from), from.size(), to);
    };
    replace("[Destination Path]=,,,2,1,1", "[Destination Path]=" + dir.path() + ",all.txt,txt,1,1,0");
    replace("[CompuServe File Cabinet]=1,", "[CompuServe File Cabinet]=0," + paths.cabinetDirectory.string());
    replace("[Source Files]=\r\n", "[Source Files]=\r\n" + dir.file("a.msg") + "\r\n");
    kt::writeFileBytes(dir.file("wkavrin.ini"), settings);

    kt::ProgramOnX program(server, KAVRIN_WKAVRIN, KAVRIN_WINDOW_PROBE, dir.path());
    const auto withControl = [](int control) {
        return [control](const kt::ProbedWindow &window) { return window.controls.contains(control); };
    };
    // Clicks control of from, and returns the window of that title once
    // readyControl is on it (the first shown when it is 0).
    const auto open = [&](const kt::ProbedWindow &from, int control, const std::string &title, int readyControl) {
        EXPECT_TRUE(program.clickControl(from, control)) << title;
        auto shown = readyControl ? program.waitForWindow(title, withControl(readyControl)) : program.waitForWindow(title);
        EXPECT_TRUE(shown) << title << "\n" << program.output();
        return shown;
    };
    const auto close = [&](const kt::ProbedWindow &window, int control) {
        EXPECT_TRUE(program.clickControl(window, control)) << window.title;
        EXPECT_TRUE(program.waitUntilGone(window.id)) << window.title << "\n" << program.output();
    };
    const int ok = id(ctl::Button::Ok), cancel = id(ctl::Button::Cancel);

    const auto main = program.waitForWindow("Kavrin for Windows 1.20", withControl(id(ctl::Main::AddSources)));
    ASSERT_TRUE(main) << program.output();

    const auto about = open(*main, id(ctl::Main::About), "About Kavrin for Windows 1.20", ok);
    ASSERT_TRUE(about);
    expectFixedFrame(server, *about);
    close(*about, ok);

    // The status dialog once its run is over and it shows OK.
    const auto status = open(*main, id(ctl::Main::Run), "Kavrin for Windows 1.20 - Process running...", ok);
    ASSERT_TRUE(status);
    expectFixedFrame(server, *status);
    close(*status, ok);

    // A question; a close request answers it as No.
    const auto question = open(*main, id(ctl::Main::EmptySources), "WinKavrin 1.20 - Attention !", 0);
    ASSERT_TRUE(question);
    expectFixedFrame(server, *question);
    ASSERT_TRUE(kt::sendCloseRequest(server, question->id));
    EXPECT_TRUE(program.waitUntilGone(question->id)) << program.output();

    const auto selector = open(*main, id(ctl::Main::AddSources), "WinKavrin 1.20 - Source files selector", id(ctl::Button::View));
    ASSERT_TRUE(selector);
    expectFixedFrame(server, *selector);
    const auto viewer = open(*selector, id(ctl::Button::View), "Kavrin for Windows 1.20 - File Viewer", id(ctl::Viewer::Exit));
    ASSERT_TRUE(viewer);
    const auto parameters = open(*viewer, id(ctl::Viewer::Parameters), "Kavrin for Windows 1.20 - Viewer parameters",
                                 id(ctl::ParamViewer::SelectFont));
    ASSERT_TRUE(parameters);
    expectFixedFrame(server, *parameters);
    const auto font = open(*parameters, id(ctl::ParamViewer::SelectFont), "Kavrin for Windows 1.20 - Font selector", cancel);
    ASSERT_TRUE(font);
    expectFixedFrame(server, *font);
    close(*font, cancel);
    close(*parameters, cancel);
    close(*viewer, id(ctl::Viewer::Exit));
    close(*selector, cancel);

    ASSERT_TRUE(program.clickControl(*main, id(ctl::Main::CabinetSelector)));
    const auto inspector = open(*main, id(ctl::Main::AddSources), "Kavrin for Windows 1.20 - Cabinet inspector",
                                id(ctl::Cabinet::Filter));
    ASSERT_TRUE(inspector);
    expectFixedFrame(server, *inspector);
    // The filter works on the messages of a folder that was read.
    const auto folders = program.waitForWindow(inspector->title, [](const kt::ProbedWindow &window) {
        const auto rows = window.rows.find(id(ctl::Cabinet::FolderList));
        return rows != window.rows.end() && rows->second.size() == 3;
    });
    ASSERT_TRUE(folders) << program.output();
    ASSERT_TRUE(program.doubleClickRow(*folders, id(ctl::Cabinet::FolderList), "Mixed")) << program.output();
    ASSERT_TRUE(program.waitForWindow(inspector->title, [](const kt::ProbedWindow &window) {
        const auto rows = window.rows.find(id(ctl::Cabinet::MessageList));
        return rows != window.rows.end() && !rows->second.empty();
    })) << program.output();
    const auto filter = open(*inspector, id(ctl::Cabinet::Filter), "Kavrin for Windows 1.20 - Message filter", cancel);
    ASSERT_TRUE(filter);
    expectFixedFrame(server, *filter);
    close(*filter, cancel);
    close(*inspector, cancel);

    ASSERT_TRUE(program.clickControl(*main, id(ctl::Main::Exit)));
    const kt::ProgramRun run = program.finish();
    EXPECT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.status, 0);
}

}  // namespace
