#include "app/settings_file.h"

#include "app/appli.h"
#include "app/core/settings_codec.h"
#include "app/dlg_main.h"
#include "platform/text_file.h"

namespace wkavrin {

bool loadSettings(WKVDlgMain &dialog) {
    const std::optional<kavrin::platform::TextLines> file = kavrin::platform::readTextFile(dialog.settingsPath());
    if (!file) return false;
    const SettingsReadResult result = readSettings(file->lines, file->lastLineComplete);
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
    appli.setSettingsSaved(true);
    kavrin::platform::writeTextFileAtomically(dialog.settingsPath(), writeSettings(dialog.collectSettings()));
}

}  // namespace wkavrin
