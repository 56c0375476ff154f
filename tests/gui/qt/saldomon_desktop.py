"""Drives the real Saldomon program inside the X session that tests/support/with-session
made (Xvfb, openbox, trayer, the accessibility bus): the demo portal, a program folder
with its settings.ini, the window and the tray icon through xdotool/xwininfo/xprop, the
widgets through AT-SPI.

Every wait polls with a deadline; nothing sleeps for a fixed long time.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "demo-portal"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
from portal_process import PortalProcess, PortalStartError, collect_json_lines  # noqa: E402
from window_description import WindowDescription  # noqa: E402

WINDOW_TITLE = "Программа слежения за балансом Tivanet"
DEFAULT_TIMEOUT = 20.0


class TestFailure(AssertionError):
    pass


_t0 = time.monotonic()


def step(text):
    """A progress line with the time since the test began, for reading a failed run."""
    print("[%6.2f] %s" % (time.monotonic() - _t0, text), flush=True)


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def wait_for(what, probe, timeout=DEFAULT_TIMEOUT, interval=0.05):
    """Calls probe until it gives something true and returns that; fails after timeout."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = probe()
        except (subprocess.CalledProcessError, RuntimeError, LookupError) as error:
            last = None
            last_error = error
        else:
            last_error = None
        if last:
            return last
        if time.monotonic() > deadline:
            detail = " (last error: %s)" % last_error if last_error else ""
            raise TestFailure("timed out waiting for %s%s" % (what, detail))
        time.sleep(interval)


def run(*args):
    return subprocess.run(list(args), check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True).stdout


# ---------------------------------------------------------------------------------------
# Demo portal

class DemoPortal(PortalProcess):
    """The demo portal on 127.0.0.1, its state in work_dir/portal."""

    def __init__(self, source_dir, work_dir):
        try:
            super().__init__(os.path.join(work_dir, "portal"))
        except PortalStartError as error:
            raise TestFailure(str(error))


# ---------------------------------------------------------------------------------------
# Services of the tests' own on the session bus (desktop_services.py) and a tray host

class DesktopService:
    """desktop_services.py KIND as a process of its own: its events as they come."""

    def __init__(self, kind):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "desktop_services.py")
        self.process = subprocess.Popen(["/usr/bin/python3", script, kind], stdout=subprocess.PIPE,
                                        text=True, encoding="utf-8")
        line = self.process.stdout.readline()
        check(line.strip() == "READY", "%s service did not start: %r" % (kind, line))
        os.set_blocking(self.process.stdout.fileno(), False)
        self.log = []

    def events(self, kind=None):
        collect_json_lines(self.process.stdout, self.log)
        return [e for e in self.log if kind is None or e["event"] == kind]

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(10)


class TrayHost:
    """trayer, the XEmbed tray host of with-session's desktop mode, started by a test."""

    def __init__(self):
        self.process = subprocess.Popen(
            ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
             "--SetDockType", "true", "--transparent", "false", "--tint", "0x808080"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the tray host's panel", lambda: subprocess.run(
            ["xdotool", "search", "--classname", "^panel$"], stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL).returncode == 0)

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(10)


# ---------------------------------------------------------------------------------------
# The program

PASSWORD_HEX = "64656D6F313233"  # "demo123" in the settings file's legacy form


def write_settings(folder, portal_url, ca_path, login="", extra=()):
    """settings.ini in the program's code page (UTF-8 on Linux) with CR LF line ends; extra
    lines go into the [Настройки] section."""
    lines = ["[Подключение]",
             "АдресПортала=" + portal_url,
             "ДоверенныеСертификаты=" + ca_path,
             "[Настройки]",
             "Логин=" + login,
             "АвтоОбновление=0"] + list(extra)
    with open(os.path.join(folder, "settings.ini"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))


def read_settings(folder):
    with open(os.path.join(folder, "settings.ini"), "rb") as f:
        return f.read().decode("utf-8")


class Program:
    """The built executable copied into a folder of its own and started there; or, given
    command, an installed program started by that command line with folder as its
    current folder."""

    log_name = "program.log"  # what the program prints, in its folder

    def __init__(self, executable, folder, extra_env=None, log_name="program.log", command=None):
        self.folder = folder
        self.log_name = log_name
        os.makedirs(folder, exist_ok=True)
        self.path = os.path.join(folder, "Saldomon")
        if command is None and not os.path.exists(self.path):
            shutil.copy2(executable, self.path)
        self.command = command or [self.path]
        self.extra_env = extra_env or {}
        self.process = None

    def start(self):
        env = dict(os.environ)
        env.update(self.extra_env)
        self.log = open(os.path.join(self.folder, self.log_name), "w")
        self.started_at = time.monotonic()
        self.process = subprocess.Popen(self.command, cwd=self.folder, env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        return self.process

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        return wait_for("the program to end", lambda: self.process.poll() is not None, timeout) and \
            self.process.returncode

    def status_file(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            return dict(line.rstrip("\n").split(":\t", 1) for line in f if ":\t" in line)

    def stop(self):
        if self.running():
            self.process.kill()
        if self.process is not None:
            self.process.wait(10)
        if getattr(self, "log", None):
            self.log.close()


# ---------------------------------------------------------------------------------------
# X: windows, the tray icon, mouse and keyboard

def window_name(window):
    """The window's _NET_WM_NAME (UTF-8), whatever locale the program runs under."""
    out = subprocess.run(["xprop", "-id", str(window), "_NET_WM_NAME"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, env=dict(os.environ, LC_ALL="C.UTF-8"),
                         text=True, encoding="utf-8").stdout
    match = re.search(r'= "(.*)"$', out.strip())
    return match.group(1) if match else None


def find_main_window():
    """The client window of the main window (mapped or not), or None."""
    out = subprocess.run(["xdotool", "search", "--classname", "^Saldomon$"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout.split()
    for window in out:
        name = window_name(window)
        if name and name.startswith(WINDOW_TITLE):
            return int(window)
    return None


def find_window_named(name):
    """The first X window with exactly that name (mapped or not), or None."""
    found = subprocess.run(["xdotool", "search", "--name", "^%s$" % name], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True).stdout.split()
    return int(found[0]) if found else None


HISTORY_TITLE = "История баланса"


def is_viewable(window):
    return "IsViewable" in run("xwininfo", "-id", str(window))


def is_managed(window):
    """The window manager lists the window among its clients (shown or minimised, not
    withdrawn)."""
    out = run("xprop", "-root", "_NET_CLIENT_LIST")
    return int(window) in [int(n, 16) for n in re.findall(r"0x[0-9a-f]+", out)]


def is_minimised(window):
    """Minimised to the task bar: managed, in the iconic state, not viewable."""
    out = subprocess.run(["xprop", "-id", str(window), "WM_STATE"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout
    return "window state: Iconic" in out and is_managed(window) and not is_viewable(window)


def is_withdrawn(window):
    """Hidden: neither viewable nor among the window manager's clients."""
    return not is_viewable(window) and not is_managed(window)


def window_functions(window):
    """What the program lets the window manager offer for the window (the functions of its
    _MOTIF_WM_HINTS): a set of "resize", "move", "minimize", "maximize", "close"; every
    one when the program does not say."""
    names = {0x2: "resize", 0x4: "move", 0x8: "minimize", 0x10: "maximize", 0x20: "close"}
    out = run("xprop", "-id", str(window), "_MOTIF_WM_HINTS")
    values = [int(n, 16) for n in re.findall(r"0x[0-9a-f]+", out)]
    if len(values) < 2 or not values[0] & 0x1 or values[1] & 0x1:
        return set(names.values())
    return {name for bit, name in names.items() if values[1] & bit}


def close_window(window):
    """What the caption's close button does: the window manager's Close (Alt+F4 in openbox
    sends WM_DELETE_WINDOW)."""
    run("xdotool", "windowactivate", "--sync", str(window))
    run("xdotool", "key", "--window", str(window), "alt+F4")


def restore_window(window):
    """Brings a minimised window back as a click in a task bar would (_NET_ACTIVE_WINDOW)
    and waits until it stands still, framed, so that clicks land where they are aimed."""
    run("xdotool", "windowactivate", str(window))
    wait_for("the window restored", lambda: is_viewable(window))
    settle(window)


def settle(window, quiet=0.3):
    """Waits until the framed window has not moved for quiet seconds."""
    last = [None, time.monotonic()]

    def still():
        now = outer_geometry(window)
        if now != last[0]:
            last[0], last[1] = now, time.monotonic()
            return False
        return now is not None and time.monotonic() - last[1] >= quiet
    wait_for("the window to stand still", still)


def frame_extents(window):
    out = run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS")
    numbers = re.findall(r"\d+", out.split("=", 1)[1]) if "=" in out else []
    return tuple(int(n) for n in numbers) if len(numbers) == 4 else None


def client_geometry(window):
    out = run("xwininfo", "-id", str(window))
    value = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"),
            value("Width"), value("Height"))


def outer_geometry(window):
    """The window with its frame: (left, top, width, height); None while not framed."""
    extents = frame_extents(window)
    if not extents:
        return None
    left, right, top, bottom = extents
    x, y, w, h = client_geometry(window)
    return (x - left, y - top, w + left + right, h + top + bottom)


def root_size():
    out = run("xwininfo", "-root")
    return (int(re.search(r"Width:\s+(\d+)", out).group(1)),
            int(re.search(r"Height:\s+(\d+)", out).group(1)))


def work_area():
    out = run("xprop", "-root", "_NET_WORKAREA")
    numbers = [int(n) for n in re.findall(r"\d+", out.split("=", 1)[1])]
    return tuple(numbers[:4])


def tray_icon():
    """The program's icon window docked in trayer, or None."""
    panels = subprocess.run(["xdotool", "search", "--classname", "^panel$"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True).stdout.split()
    for panel in panels:
        tree = run("xwininfo", "-tree", "-id", panel)
        match = re.search(r"^\s*(0x[0-9a-f]+) \"Saldomon\"", tree, re.MULTILINE)
        if match:
            return int(match.group(1), 16)
    return None


def click(window, x, y, button=1, repeat=1, delay_ms=100):
    args = ["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click"]
    if repeat > 1:
        args += ["--repeat", str(repeat), "--delay", str(delay_ms)]
    run(*(args + [str(button)]))


def hover(window, x, y):
    run("xdotool", "mousemove", "--window", str(window), str(x), str(y))


def move_mouse_away():
    run("xdotool", "mousemove", "640", "400")


def keys(*names):
    for name in names:
        run("xdotool", "key", "--delay", "60", name)
        time.sleep(0.06)


def type_text(text):
    run("xdotool", "type", "--delay", "30", text)


def window_types(window):
    out = run("xprop", "-id", str(window), "_NET_WM_WINDOW_TYPE")
    return re.findall(r"_NET_WM_WINDOW_TYPE_(\w+)", out)


def popup_menu_open():
    """The program's open popup menu, or None: a mapped override-redirect window of the
    program that is neither a tool tip nor the tray icon."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--classname", "^Saldomon$"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.split()
    icon = tray_icon()
    for window in out:
        if int(window) == icon:
            continue
        try:
            info = run("xwininfo", "-id", window)
            if "Override Redirect State: yes" in info and "IsViewable" in info \
                    and "TOOLTIP" not in window_types(window):
                return int(window)
        except subprocess.CalledProcessError:
            continue  # gone meanwhile
    return None


# The window as described (src/window/WindowDescription.h): its controls' places and its
# menus, from the build's window.json (run_test reads it).
WINDOW = None


def centre_of(control):
    """The control's centre in window coordinates."""
    return WINDOW.centre(control)


def bare_spot():
    """A point on the bare window, where a right click opens the window's menu."""
    return WINDOW.bare_spot()


def pick_menu_item(position, count):
    """Clicks the item at position (1-based) of the open popup menu of count items of equal
    height. A click does not depend on when the menu grabs the keyboard."""
    menu = wait_for("the menu", popup_menu_open, timeout=10)
    _, _, width, height = client_geometry(menu)
    click(menu, width // 2, int(height * (position - 0.5) / count))
    wait_for("the menu to close", lambda: popup_menu_open() is None, timeout=10)


_last_tray_click = [0.0]


def tray_click(button=1, repeat=1):
    """Clicks the tray icon, at least 0.5 s after the click before it: two clicks closer
    than 400 ms would make a double click."""
    icon = wait_for("the tray icon", tray_icon)
    pause = _last_tray_click[0] + 0.5 - time.monotonic()
    if pause > 0:
        time.sleep(pause)
    click(icon, 11, 15, button=button, repeat=repeat, delay_ms=120)
    _last_tray_click[0] = time.monotonic()


def choose_from_tray_menu(command):
    """Opens the tray menu with a right click and picks the command's item."""
    step("tray menu: %s" % command)
    for attempt in range(3):
        tray_click(button=3)
        try:
            wait_for("the tray menu", popup_menu_open, timeout=3)
            break
        except TestFailure:
            if attempt == 2:
                raise
            step("the tray menu did not open; clicking again")
    pick_menu_item(WINDOW.menu_position("trayMenu", command), len(WINDOW.menu("trayMenu")))


def choose_from_window_menu(window, command):
    """Right click on the bare window and picks the command's item of the window's menu."""
    step("window menu: %s" % command)
    click(window, *bare_spot(), button=3)
    pick_menu_item(WINDOW.menu_position("windowMenu", command), len(WINDOW.menu("windowMenu")))


def screenshot(path, geometry=None):
    """A PNG of the screen, cut to geometry (left, top, width, height) when given."""
    whole = path + ".whole.png"
    run("/usr/bin/import", "-window", "root", whole)
    if geometry:
        x, y, w, h = geometry
        run("/usr/bin/convert", whole, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", path)
        os.remove(whole)
    else:
        os.replace(whole, path)
    return path


# ---------------------------------------------------------------------------------------
# AT-SPI

def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == "Saldomon":
            return app
    return None


def descendants(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    for index in range(node.childCount):
        try:
            child = node.getChildAtIndex(index)
        except Exception:
            continue
        yield from descendants(child, depth + 1)


def find(role, name=None, within=None, predicate=None):
    """The first accessible of the role (a pyatspi role name such as "status bar"), or None."""
    root = within if within is not None else application()
    for node in descendants(root):
        try:
            if node.getRoleName() != role:
                continue
            if name is not None and node.name != name:
                continue
            if predicate is not None and not predicate(node):
                continue
            return node
        except Exception:
            continue
    return None


def status_line():
    bar = find("status bar")
    return bar.name if bar is not None else None


def balance_label():
    box = find("panel", "Баланс") or find("grouping", "Баланс")
    if box is None:
        return None
    label = find("label", within=box)
    return label.name if label is not None else None


def top_level(name):
    """The program's top-level accessibles of that name (a plain widget window is a "filler"
    to Qt's accessibility)."""
    app = application()
    if app is None:
        return []
    tops = [app.getChildAtIndex(index) for index in range(app.childCount)]
    return [node for node in tops if node is not None and node.name == name]


def described_control(window, description, name):
    """The accessible of the window's control that the description names: the one of its
    role that stands at the control's place in the window (Qt gives AT-SPI no object
    names; the places are compared on the screen, relative to the window's own), or None."""
    control = description.control(name)
    role = {"label": "label", "radioButton": "radio button", "button": "push button",
            "checkBox": "check box"}[control["kind"]]
    left, top = control["placeInWindow"][:2]
    try:
        origin = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except Exception:
        return None
    for node in descendants(window):
        try:
            if node.getRoleName() != role:
                continue
            extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        except Exception:
            continue
        if abs(extents.x - origin.x - left) <= 1 and abs(extents.y - origin.y - top) <= 1:
            return node
    return None


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def alerts():
    """Open message boxes: (accessible, the texts of its labels)."""
    found = []
    app = application()
    for node in descendants(app):
        try:
            if node.getRoleName() in ("alert", "dialog"):
                labels = [n.name for n in descendants(node) if n.getRoleName() == "label" and n.name]
                found.append((node, labels))
        except Exception:
            continue
    return found


def message_box(caption):
    """An open message box with the caption: (accessible, label texts, button names)."""
    for box, labels in alerts():
        if box.name == caption:
            buttons = [n.name for n in descendants(box) if _role(n) == "push button"]
            return box, labels, buttons
    return None


def press(button):
    action = button.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("Press", "press", "click"):
            action.doAction(index)
            return
    action.doAction(0)


def tool_tips():
    return [node.name for node in descendants(application())
            if _role(node) == "tool tip" and node.name]


def _role(node):
    try:
        return node.getRoleName()
    except Exception:
        return None


# ---------------------------------------------------------------------------------------

class Workspace:
    """A temporary folder for one test, with an output folder that is kept."""

    def __init__(self, output_dir):
        self.dir = tempfile.mkdtemp(prefix="saldomon-desktop-")
        self.output = output_dir
        os.makedirs(output_dir, exist_ok=True)

    def cleanup(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def dump_diagnostics(program, workspace):
    """What the program printed, and a picture of the screen, for a failed test."""
    try:
        screenshot(os.path.join(workspace.output, "failure.png"))
    except Exception as error:
        print("no failure screenshot:", error)
    path = os.path.join(program.folder, getattr(program, "log_name", "program.log"))
    if os.path.exists(path):
        with open(path, errors="replace") as f:
            print("--- program output ---\n" + f.read()[-4000:])
    if program.process is not None:
        print("program exit status:", program.process.poll())


def main(test, args):
    """Runs test(args) and reports like a test program: exit status 0 on success."""
    try:
        test(args)
    except TestFailure as failure:
        print("FAILED:", failure)
        return 1
    print("PASSED")
    return 0


def run_test(test):
    """The command line of a desktop test (--program, --window, --source-dir, --output, as
    tests/gui/qt/CMakeLists.txt passes them): runs test(args) and exits with its status."""
    global WINDOW
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--window", required=True, help="the build's window.json")
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--history-fill", help="tools/history-fill's program, for a prepared history")
    parser.add_argument("--store-password", help="tools/store-password's program (an account's password stored)")
    args = parser.parse_args()
    WINDOW = WindowDescription.load(args.window)
    sys.exit(main(test, args))


def ignore_sigpipe():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
