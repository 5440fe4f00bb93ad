/*
 * Carries settings between the file and the main dialog. Loading and saving are linked through the
 * application object: a read error noted by loadSettings keeps saveSettings from writing.
 */
#include "app/settings_file.h"

#include <cerrno>
#include <cstring>

#include "app/appli.h"
#include "app/core/settings_codec.h"
#include "app/dlg_main.h"
#include "app/messages.h"
#include "platform/text_file.h"

namespace wkavrin {

bool loadSettings(WKVDlgMain &dialog) {
    int error = 0;
    const std::optional<kavrin::platform::TextLines> file =
        kavrin::platform::readTextFile(dialog.settingsPath(), &error);
    // A file that is there but cannot be read is not the program's to replace.
    dialog.appli().setSettingsReadError(file || error == ENOENT ? 0 : error);
    if (!file) return false;
    const SettingsReadResult result = readSettings(file->lines, file->lastLineComplete);
    // Fields count from 0 in enum order. If reading stops after five, fields 0 to 4 are still
    // applied, but the source entries wait for an accepted file.
    for (size_t i = 0; i < result.fieldsRead; ++i) {
        dialog.applySettingsField(static_cast<SettingsField>(i), result.values);
    }
    if (result.accepted) {
        for (const std::string &entry : result.values.sourceEntries) dialog.sources().append(entry);
    }
    dialog.loadedStateRules();
    return result.accepted;
}

void saveSettings(WKVDlgMain &dialog) {
    WKVAppli &appli = dialog.appli();
    if (appli.settingsSaved()) return;
    // Set before the attempt, so a failed save is neither repeated nor reported twice.
    appli.setSettingsSaved(true);
    const std::string path = dialog.settingsPath();
    int error = appli.settingsReadError();
    // Skipped after a read error, which is then the reason shown.
    if (error == 0) error = kavrin::platform::replaceTextFile(path, writeSettings(dialog.collectSettings()));
    if (error == 0) return;
    const std::string reason = std::strerror(error);
    showMessage(dialog.window(), str::SettingsNotSaved, qtkit::MessageIcon::Exclamation, qtkit::MessageButtons::Ok,
                {std::string_view(path), std::string_view(reason)});
}

}  // namespace wkavrin
