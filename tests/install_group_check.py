#!/usr/bin/python3
"""Reads back the program group the installer made, as a desktop does: the
menu through python-xdg's menu parser (the root menu of XDG_CONFIG_DIRS with
the merged menus of XDG_CONFIG_HOME), and each entry through GLib, which
desktops launch entries with: its key-file reader for the values and its
shell parser for the Exec line.  Prints JSON: the submenu's name and its
entries in menu order."""
import json
import sys

import gi

gi.require_version("GLib", "2.0")
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

import xdg.Menu  # noqa: E402

GROUP = "Desktop Entry"


def main():
    menu = xdg.Menu.parse()
    group = menu.getMenu(sys.argv[1])
    if group is None:
        print(json.dumps({"error": "no submenu " + sys.argv[1]}))
        return 1
    entries = []
    for item in group.getEntries():
        if not isinstance(item, xdg.Menu.MenuEntry):
            continue
        path = item.DesktopEntry.getFileName()
        keys = GLib.KeyFile()
        keys.load_from_file(path, GLib.KeyFileFlags.NONE)
        info = Gio.DesktopAppInfo.new_from_filename(path)
        ok, argv = GLib.shell_parse_argv(info.get_commandline())
        entries.append({
            "id": item.DesktopFileID,
            "name": info.get_name(),
            # "%%" stands for a percent sign; GLib expands it at launch.
            "exec": [argument.replace("%%", "%") for argument in argv] if ok else None,
            "path": keys.get_string(GROUP, "Path"),
            "icon": keys.get_string(GROUP, "Icon"),
            "type": keys.get_string(GROUP, "Type"),
        })
    print(json.dumps({"menu": group.getName(), "entries": entries}, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
