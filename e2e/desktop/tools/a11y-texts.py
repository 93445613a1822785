#!/usr/bin/python3
"""Prints, as JSON, the texts GTK shows in the windows of one program, read through the
accessibility bus: {"<window title>": ["text", ...]} for every window of the process but those
titled as the first argument says (the main window's web page is large and read otherwise).

    a11y-texts.py <pid> <title to leave out>
"""
import json
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402


def texts(node, out, depth=0):
    if node is None or depth > 40 or len(out) > 4000:
        return
    try:
        name = node.get_name()
        if name:
            out.append(name)
        text = node.get_text_iface()
        if text is not None:
            content = Atspi.Text.get_text(text, 0, Atspi.Text.get_character_count(text))
            if content:
                out.append(content)
        for i in range(node.get_child_count()):
            texts(node.get_child_at_index(i), out, depth + 1)
    except gi.repository.GLib.Error:
        pass  # a part that went away meanwhile


def main():
    pid, skip = int(sys.argv[1]), sys.argv[2]
    desktop = Atspi.get_desktop(0)
    windows = {}
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            title = window.get_name() if window is not None else ''
            if window is None or title == skip:
                continue
            found = []
            texts(window, found)
            windows.setdefault(title, []).extend(found)
    print(json.dumps(windows, ensure_ascii=False))


main()
