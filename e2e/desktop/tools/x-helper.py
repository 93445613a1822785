#!/usr/bin/env python3
"""One X client for a test file's looks at the display, and the commands it runs.

    x-helper.py <display>

Reads requests from stdin, one JSON object a line, and answers each with one line:
  {"id": n, "op": "search", "pid": p}          visible windows of process p (xdotool search --onlyvisible --pid)
  {"id": n, "op": "geometry", "ids": [...]}    their places and sizes (xdotool getwindowgeometry)
  {"id": n, "op": "name", "window": w}         a window's title (xdotool getwindowname)
  {"id": n, "op": "move", "x": x, "y": y}      moves the pointer (xdotool mousemove)
  {"id": n, "op": "run", "argv": [...]}        runs a command, its output answered (anything else)
Answers: {"id": n, "ok": true, "value": ...} or {"id": n, "ok": false, "code": c, "stderr": "..."}.

The looks go through libxdo, the library xdotool itself calls, on one connection: a test polls the
program's windows several times a second, and every xdotool run cost about 17 ms of CPU to start
in it, and as much again in the test's Node process to spawn it. Commands are started from here,
where starting a process costs a fraction of what it costs a Node process with a large heap. Ends
when stdin closes.
"""
import ctypes
import json
import os
import subprocess
import sys
import threading

Window = ctypes.c_ulong


class Search(ctypes.Structure):
    # xdo_search_t of libxdo 3
    _fields_ = [
        ("title", ctypes.c_char_p), ("winclass", ctypes.c_char_p), ("winclassname", ctypes.c_char_p),
        ("winname", ctypes.c_char_p), ("pid", ctypes.c_int), ("max_depth", ctypes.c_long),
        ("only_visible", ctypes.c_int), ("screen", ctypes.c_int), ("require", ctypes.c_int),
        ("searchmask", ctypes.c_uint), ("desktop", ctypes.c_long), ("limit", ctypes.c_uint),
    ]


SEARCH_PID = 1 << 3
SEARCH_ONLYVISIBLE = 1 << 4

x11 = ctypes.CDLL("libX11.so.6")
xdo_lib = ctypes.CDLL("libxdo.so.3")
xdo_lib.xdo_new.restype = ctypes.c_void_p
xdo_lib.xdo_new.argtypes = [ctypes.c_char_p]
xdo_lib.xdo_search_windows.argtypes = [ctypes.c_void_p, ctypes.POINTER(Search), ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
xdo_lib.xdo_get_window_location.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.c_void_p]
xdo_lib.xdo_get_window_size.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint)]
xdo_lib.xdo_get_window_name.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
xdo_lib.xdo_move_mouse.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]


class XError(Exception):
    pass


# A request about a window that has gone meanwhile gets an X error: Xlib's own handler would end
# this process (as it ends xdotool), so the error is kept and that request fails instead.
errors = []
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda _d, _e: errors.append(1) or 0)
x11.XSetErrorHandler(ERROR_HANDLER)

display_name = sys.argv[1]
xdo = xdo_lib.xdo_new(display_name.encode())
if not xdo:
    sys.stderr.write(f"cannot open display {display_name}\n")
    sys.exit(1)
xdpy = ctypes.c_void_p.from_address(xdo).value  # the first field of xdo_t: its Display*


def checked(value):
    x11.XSync(xdpy, 0)
    if errors:
        errors.clear()
        raise XError("X error (the window is gone?)")
    return value


def search(pid, tries=3):
    s = Search(pid=pid, max_depth=-1, only_visible=1, searchmask=SEARCH_PID | SEARCH_ONLYVISIBLE)
    found = ctypes.POINTER(Window)()
    count = ctypes.c_uint(0)
    xdo_lib.xdo_search_windows(xdo, ctypes.byref(s), ctypes.byref(found), ctypes.byref(count))
    ids = [str(found[i]) for i in range(count.value)]
    if found:
        x11.XFree(found)
    try:
        return checked(ids)
    except XError:
        # a window went while the tree was walked: the next walk goes without it
        if tries == 1:
            raise
        return search(pid, tries - 1)


def geometry(window):
    x, y, w, h = ctypes.c_int(), ctypes.c_int(), ctypes.c_uint(), ctypes.c_uint()
    xdo_lib.xdo_get_window_location(xdo, int(window), ctypes.byref(x), ctypes.byref(y), None)
    xdo_lib.xdo_get_window_size(xdo, int(window), ctypes.byref(w), ctypes.byref(h))
    return checked({"id": str(window), "x": x.value, "y": y.value, "width": w.value, "height": h.value})


def name(window):
    text, length, kind = ctypes.c_char_p(), ctypes.c_int(), ctypes.c_int()
    xdo_lib.xdo_get_window_name(xdo, int(window), ctypes.byref(text), ctypes.byref(length), ctypes.byref(kind))
    value = ctypes.string_at(text, length.value).decode("utf-8", "replace") if text else ""
    if text:
        x11.XFree(text)
    return checked(value)


def move(x, y):
    xdo_lib.xdo_move_mouse(xdo, int(x), int(y), 0)
    return checked(None)


out_lock = threading.Lock()


def answer(message):
    line = json.dumps(message, ensure_ascii=False) + "\n"
    with out_lock:
        sys.stdout.write(line)
        sys.stdout.flush()


def run(request):
    # Commands may take long (a typed text, a --sync wait): each in a thread of its own, as the
    # processes the test started for them ran side by side.
    try:
        done = subprocess.run(request["argv"], capture_output=True, env={**os.environ, "DISPLAY": display_name})
        if done.returncode == 0:
            answer({"id": request["id"], "ok": True, "value": done.stdout.decode("utf-8", "replace")})
        else:
            answer({"id": request["id"], "ok": False, "code": done.returncode, "stderr": done.stderr.decode("utf-8", "replace")})
    except OSError as error:
        answer({"id": request["id"], "ok": False, "code": -1, "stderr": str(error)})


LOOKS = {
    "search": lambda r: search(r["pid"]),
    "geometry": lambda r: [geometry(w) for w in r["ids"]],
    "name": lambda r: name(r["window"]),
    "move": lambda r: move(r["x"], r["y"]),
}

for line in sys.stdin:
    request = json.loads(line)
    if request["op"] == "run":
        threading.Thread(target=run, args=(request,), daemon=True).start()
        continue
    try:
        answer({"id": request["id"], "ok": True, "value": LOOKS[request["op"]](request)})
    except XError as error:
        answer({"id": request["id"], "ok": False, "code": 1, "stderr": str(error)})
