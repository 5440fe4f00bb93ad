// The places a user starts from when choosing files, where Windows had its
// drives.  The file system root and the home directory are
// always there; mounted removable media and network shares follow in the
// order of the mount table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::platform {

enum class PlaceKind {
    Fixed,      // the root and the home directory
    Removable,  // a mount point under /media, /mnt or /run/media
    Remote,     // a network file system mounted elsewhere
};

struct Place {
    PlaceKind kind = PlaceKind::Fixed;
    std::string path;   // absolute, without a trailing '/' (the root is "/")
    std::string label;  // what the user sees: the root and home paths, a mount's last component
    friend bool operator==(const Place &, const Place &) = default;
};

// The places of a mount table in the format of /proc/self/mounts (device,
// mount point, type, options, ...; blanks in a mount point written as \040
// and so on), in the table's order.  A mount point under /media, /mnt or
// /run/media (or one of them itself) is removable whatever its type; one
// elsewhere whose type is nfs, nfs4, cifs, smb3 or fuse.sshfs is remote;
// every other mount is left out.
std::vector<Place> mountedPlaces(std::string_view mountTable);

// "/", the home directory, then the mounted places; a path that an earlier
// place has already is not repeated.  An empty or relative home is left out.
std::vector<Place> userPlaces(std::string_view home, std::string_view mountTable);
// The same for this process: $HOME (else the password database's home) and
// /proc/self/mounts (an unreadable table gives the two fixed places).
std::vector<Place> userPlaces();

// The place whose path is the longest leading part of dir, compared whole
// component by component ("/home/ann" holds "/home/ann/mail", not
// "/home/anna"), also through the place's real path when the place is
// reached through a symbolic link.  Sets *rest to the remaining components
// ("mail/2024", empty for the place itself).  dir is absolute, as getcwd()
// gives it.  The root holds every absolute path, so a list that starts with
// it always answers; the answer is places.size() when none holds dir.
size_t placeFor(const std::vector<Place> &places, std::string_view dir, std::string *rest);

}  // namespace kavrin::platform
