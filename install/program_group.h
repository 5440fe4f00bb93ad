// The program-group service: our stand-in for the Program Manager.  It takes
// the Program Manager's command text as one execute request and carries it
// out as freedesktop menu entries: a submenu per group (a merged menu file
// under the XDG config home, a directory entry under the data home) and a
// desktop entry per item.  The Windows programs of an item's command line
// map to this desktop's: write and notepad open their file with the
// desktop's opener (xdg-open); winhelp shows our HTML help through the same
// opener, by a link named ".html" to the help document, which the opener
// would otherwise take for a Windows help file.  A program given by its path
// runs itself (through a link when its path holds a '%', which desktops
// cannot find a program by); file names are looked up in their directory exactly, then
// without regard to case ("x.exe" also finds the program "x").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvinstall {

enum class GroupNotification : uint8_t {
    Error,       // the service failed inside a request (out of memory)
    Disconnect,  // the service has ended the conversation
};
// Called synchronously from inside connect() and execute(); returns 0.
using GroupCallback = unsigned (*)(GroupNotification notification);

struct GroupPlaces {
    std::string dataHome;
    std::string configHome;
};

class ProgramGroupService {
public:
    // The service and topic a client connects to.
    static constexpr std::string_view kName = "PROGMAN";

    // places: where the entries go; by default the user's XDG homes.
    explicit ProgramGroupService(GroupCallback callback);
    ProgramGroupService(GroupCallback callback, GroupPlaces places);

    // The conversation: the service answers when it can write its entries
    // (it makes the directories it needs).  False, with failure(), when not.
    bool connect(std::string_view service, std::string_view topic);
    bool connected() const { return connected_; }
    // One execute request.  False, with failure(), when the text is not a
    // set of commands the service knows, or when it cannot write an entry:
    // it then ends the conversation (a Disconnect notification) and leaves
    // every file it had not yet replaced as it was.
    bool execute(std::string_view commands);
    void disconnect() { connected_ = false; }

    // What went wrong last: "path: reason" or a description.
    const std::string &failure() const { return failure_; }

    // The files the last successful request wrote.
    const std::vector<std::string> &written() const { return written_; }

private:
    struct Item;
    struct Group;
    bool fail(std::string why);
    bool writeFailed(const std::string &path, int error);
    bool makeLink(const std::string &target, const std::string &link);
    bool buildItem(const std::vector<std::string> &arguments, Item &item);
    bool writeGroup(const Group &group);

    GroupCallback callback_;
    GroupPlaces places_;
    bool connected_ = false;
    std::string failure_;
    std::vector<std::string> written_;
};

}  // namespace kvinstall
