/*
 * Works out the installer's directories from the environment, the password database and the
 * running program's link in /proc. The functions build on one another: the Windows directory lies
 * under the data home, which falls back to the home directory. Values are computed afresh on each
 * call and nothing is created on disk.
 */
#include "install/places.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/path.h"

namespace kvinstall {

namespace {

// A relative value counts as unset, as the XDG base directory rules ask, so the callers use their
// fallback.
std::string absoluteVariable(const char *name) {
    const char *value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

std::string homeDirectory() {
    std::string home = absoluteVariable("HOME");
    if (!home.empty()) return home;
    if (const passwd *user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
    return "/";
}

std::string dataHome() {
    const std::string value = absoluteVariable("XDG_DATA_HOME");
    return value.empty() ? kavrin::platform::joinPath(homeDirectory(), ".local/share") : value;
}

std::string configHome() {
    const std::string value = absoluteVariable("XDG_CONFIG_HOME");
    return value.empty() ? kavrin::platform::joinPath(homeDirectory(), ".config") : value;
}

std::string windowsDirectory() { return kavrin::platform::joinPath(dataHome(), "kavrinw/windows"); }

std::string systemDirectory(const std::string &windows) { return kavrin::platform::joinPath(windows, "system"); }

std::string defaultInstallDirectory() { return kavrin::platform::joinPath(homeDirectory(), "kavrinw"); }

std::string programDirectory() {
    std::vector<char> buffer(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path without an error, so a completely filled buffer is treated as a
    // failure.
    if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
    const std::string path(buffer.data(), static_cast<size_t>(n));
    std::string dir(kavrin::platform::directoryPart(path));
    // Drops the closing slash, "/opt/kv/" becoming "/opt/kv", but leaves the root "/" alone.
    if (dir.size() > 1) dir.pop_back();
    return dir;
}

}  // namespace kvinstall
