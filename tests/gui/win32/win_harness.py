#!/usr/bin/python3
"""The harness of the Windows program's tests under Wine: the demo portal, the program in a
scratch folder, ui_driver.exe and what reads the window. The cases live in win_cases_*.py;
test_win_program.py runs one of them.

Saldomon.exe runs with SALDOMON_TEST_MIRROR=1, which adds two hidden controls copying the
tray hint and the last balloon, and SALDOMON_TEST_LONGEST_WAIT_MS, which shortens the card
and payment commands' wait for the portal (the demo portal applies a card within a second).
ui_driver.exe, under the same Wine server, finds the window and its controls by their fixed
IDs (src/window/WindowDescription.h, src/gui/win32/ControlIds.h), types into them, picks
menu items and reads texts and message boxes.
"""

import json
import os
import shutil
import subprocess
import tempfile
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "demo-portal"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "history-fill"))
from portal_process import PortalProcess, PortalStartError  # noqa: E402
from window_description import WindowDescription  # noqa: E402

IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7

TITLE = "Saldomon"
HELP_TEXT = ("Основные параметры в файле settings.ini\r"
             ">> ПорогПредупреждения - Задает порог минимума баланса, ниже которого выводится напоминание\r\n"
             "      о необходимости пополнить баланс. По умолчанию равен 2 р.\r"
             ">> ПериодПроверкиБаланса - Интервал проверки баланса в секундах. По умолчанию 3600 секунд (один час)")
# The help box's note begins with the mode the program chose for its files, and why.
FOLDER_MODE_LINE = "Режим: программа в своей папке (в папку программы можно писать)"
INSTALLED_MODE_LINE = "Режим: установленная программа (рядом с программой лежит installed.txt установщика)"
DOMAIN = "tivanet.ru"
LOGIN, PASSWORD = "demo", "demo123"  # tools/demo-portal/demo-accounts.json
STATUS_TEXT = "Баланс: 123,45 р."
HINT_TEXT = "Баланс: 123,45 рублей"
LABEL_TEXT = "123 р. 45 к."

# The window as described (src/window/WindowDescription.h): every control's place, caption
# and ID, the commands and the menus. The driver, built from the same description, tells it
# (the runner asks it before the first case: read_window_description) and takes commands
# and menu items by their names.
WINDOW = None


def read_window_description(wine):
    global WINDOW
    WINDOW = WindowDescription.from_json(wine.driver("describe"))


def control_id(name):
    return WINDOW.control_id(name)


def caption_of(version):
    """The window's caption in a build of this version."""
    return WINDOW.caption + ".  Версия " + version


def designed_controls():
    """(name, place in the window at 96 DPI, text at start or None when not read, sized to its
    text) for every control as Saldomon.exe makes it: edit fields stand one pixel inside their
    flat border, the combo box's height covers its list (only its left, top and width are
    designed), the domain label ends in the account's domain, the forecast label is empty
    without a history (its caption is the longest text its room is made for)."""
    for control in WINDOW.window["controls"]:
        left, top, width, height = control["placeInWindow"]
        text = control["caption"]
        if control["kind"] in ("edit", "passwordEdit"):
            left, top, width, height = left + 1, top + 1, width - 2, height - 2
        if control["kind"] == "comboBox":
            height = None
        if control["kind"] == "passwordEdit":
            text = None  # Windows hands a password edit's text to no other process
        if control["name"] == "domainLabel":
            text += DOMAIN
        if control["name"] == "forecastLabel":
            text = ""
        yield control["name"], [left, top, width, height], text, control["sizesToText"]


TIMEOUT = 30.0
# The card command's wait for the portal: long enough for the demo portal's one second and
# for the test's clicks during the wait.
LONGEST_WAIT_MS = "8000"
_t0 = time.monotonic()


class TestFailure(AssertionError):
    pass


def step(text):
    print("[%6.2f] %s" % (time.monotonic() - _t0, text), flush=True)


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def check_equal(actual, expected, what):
    check(actual == expected, "%s: %r, expected %r" % (what, actual, expected))


def wait_for(what, probe, timeout=TIMEOUT, interval=0.1):
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = probe()
        if last:
            return last
        if time.monotonic() > deadline:
            raise TestFailure("timed out waiting for %s" % what)
        time.sleep(interval)


# ---------------------------------------------------------------------------------------
# The demo portal, the program, the driver

class DemoPortal(PortalProcess):
    """The demo portal on localhost (Schannel matches no IP address in a certificate), a
    card applied within a second; its plain HTTP server (the update server) serves
    work_dir/update-server."""

    def __init__(self, source_dir, work_dir):
        plain_root = os.path.join(work_dir, "update-server")
        os.makedirs(plain_root)
        try:
            # Wine rejects some valid ECDSA signatures (see the demo portal): RSA.
            super().__init__(os.path.join(work_dir, "portal"), host="localhost", plain_root=plain_root,
                             extra_args=["--apply-delay", "1", "--key-type", "rsa"])
        except PortalStartError as error:
            raise TestFailure(str(error))


class Wine:
    """Programs run under Wine in the test's prefix (or another one: prefix)."""

    def __init__(self, args, prefix=None):
        self.prefix = prefix or args.prefix
        self.command = [args.wine_run, "--arch", args.arch, "--prefix", self.prefix]
        self.driver_exe = args.driver

    def run(self, *arguments, timeout=120, errors=True):
        """A Windows program or one of Wine's own (reg, ...) to its end: (status, output, with
        its standard error unless errors is false). The output goes through a file, not a
        pipe: a Wine service the program starts would keep a pipe open long after the
        program ended."""
        with tempfile.TemporaryFile() as output:
            status = subprocess.run(self.command + [str(a) for a in arguments], stdin=subprocess.DEVNULL,
                                    stdout=output, stderr=subprocess.STDOUT if errors else subprocess.DEVNULL,
                                    timeout=timeout).returncode
            output.seek(0)
            return status, output.read().decode("utf-8", "replace")

    def registry_value(self, key, name):
        """A registry value's data as "reg query" shows it, or None when there is none."""
        status, output = self.run("reg", "query", key, "/v", name)
        if status != 0:
            return None
        for line in output.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[0] == name and parts[1].startswith("REG_"):
                return parts[2] if len(parts) == 3 else ""
        return None

    def registry_values(self, key):
        """Every value of a key as {name: data}; None when the key is not there."""
        status, output = self.run("reg", "query", key)
        if status != 0:
            return None
        values = {}
        for line in output.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2] if len(parts) == 3 else ""
        return values

    def windows_path(self, path):
        """A folder of this machine as the Windows programs see it (Wine's drive Z:)."""
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def profile_folder(self):
        """The user's profile in the prefix (drive_c/users/<user>)."""
        users = os.path.join(self.prefix, "drive_c", "users")
        names = [n for n in os.listdir(users) if n.lower() != "public" and os.path.isdir(os.path.join(users, n))]
        check(len(names) == 1, "one user's profile in %s: %s" % (users, names))
        return os.path.join(users, names[0])

    def driver(self, *arguments, check_status=True):
        result = subprocess.run(self.command + [self.driver_exe] + [str(a) for a in arguments],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if check_status and result.returncode != 0:
            raise TestFailure("ui_driver %s failed (%d): %s" % (" ".join(map(str, arguments)), result.returncode,
                                                                result.stderr.decode("utf-8", "replace")))
        return result.stdout.decode("utf-8")

    def driver_in_background(self, *arguments):
        return subprocess.Popen(self.command + [self.driver_exe] + [str(a) for a in arguments],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def state(self):
        result = subprocess.run(self.command + [self.driver_exe, "state"], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        return json.loads(result.stdout.decode("utf-8") or '{"found": false}')

    def boxes(self):
        return json.loads(self.driver("boxes", check_status=False) or "[]")

    def set_dpi(self, dpi):
        """The user's display scale for programs started from now on (Wine reads it at each
        process start): dpi pixels per inch, or None for the default (96)."""
        key = "HKCU\\Control Panel\\Desktop"
        if dpi is None:
            arguments = ["reg", "delete", key, "/v", "LogPixels", "/f"]
        else:
            arguments = ["reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"]
        subprocess.run(self.command + arguments, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)


class Program:
    """Saldomon.exe copied into a scratch folder with its settings.ini, run under Wine; or,
    with installed, the program where an installer put it (in folder), its settings.ini in
    settings_folder."""

    def __init__(self, args, wine, folder, portal, installed=False, settings_folder=None, log_path=None):
        self.wine = wine
        self.folder = folder
        self.settings_folder = settings_folder or folder
        self.path = os.path.join(folder, "Saldomon.exe")
        self.process = None
        self.log_path = log_path or os.path.join(folder, "..", "program.log")
        os.makedirs(self.settings_folder, exist_ok=True)
        if not installed:
            shutil.copy(args.program, self.path)
        shutil.copy(portal.ca_path, os.path.join(self.settings_folder, "ca.pem"))
        self.write_settings(portal.base_url)

    def write_settings(self, portal_url, update_url="http://localhost:9", auto_update=False,
                       publisher_cert=None):
        # As the program writes it: UTF-8, CR LF. Updates point at a closed port unless told.
        lines = ["[Подключение]",
                 "АдресПортала=" + portal_url,
                 "ДоверенныеСертификаты=ca.pem",
                 "АдресОбновлений=" + update_url]
        if publisher_cert:
            lines.append("СертификатИздателя=" + publisher_cert)
        lines += ["[Настройки]",
                  "Логин=",
                  "АвтоОбновление=" + ("1" if auto_update else "0"),
                  "ПериодПроверкиБаланса=3600"]
        with open(os.path.join(self.settings_folder, "settings.ini"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))

    def settings(self):
        with open(os.path.join(self.settings_folder, "settings.ini"), "rb") as f:
            return f.read().decode("utf-8")

    def start(self, extra_environment=None):
        step("starting Saldomon.exe")
        environment = dict(os.environ, SALDOMON_TEST_MIRROR="1", SALDOMON_TEST_LONGEST_WAIT_MS=LONGEST_WAIT_MS,
                           **(extra_environment or {}))
        log = open(self.log_path, "ab")
        self.process = subprocess.Popen(self.wine.command + [self.path], env=environment, stdin=subprocess.DEVNULL,
                                        stdout=log, stderr=log)
        log.close()

    def start_another(self):
        """A second start from the same folder; returns its exit status."""
        environment = dict(os.environ, SALDOMON_TEST_MIRROR="1", SALDOMON_TEST_LONGEST_WAIT_MS=LONGEST_WAIT_MS)
        return subprocess.run(self.wine.command + [self.path], env=environment, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60).returncode

    def wait_exit(self, timeout=TIMEOUT):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TestFailure("the program did not end")

    def stop(self):
        if self.process and self.process.poll() is None:
            # The window's exit command first (the settings are written), then the process.
            self.wine.driver("command", "exit", check_status=False)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)


# ---------------------------------------------------------------------------------------
# Reading the window

def control_text(state, name):
    return state["controls"][name].get("text")


def tray_icon_count():
    """Wine's tray icons docked in trayer's panel (windows of explorer.exe inside it)."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True).stdout.splitlines()
    count = 0
    panel_indent = None
    for line in tree:
        indent = len(line) - len(line.lstrip())
        if panel_indent is not None and indent <= panel_indent and line.strip():
            panel_indent = None
        if '("panel" "trayer")' in line:
            panel_indent = indent
        elif panel_indent is not None and '("explorer.exe" "explorer.exe")' in line:
            count += 1
    return count


def wait_docked(wine):
    """Start-up placement done: hidden at the docked place (before its first showing the
    window is hidden too, but elsewhere)."""
    def docked():
        state = wine.state()
        return state if state.get("found") and not state["visible"] and state["outer"][:2] == docked_place(state) \
            else None
    return wait_for("the window hidden and docked after start-up", docked)


def wait_visible(wine, visible, what):
    return wait_for(what, lambda: (lambda s: s if s.get("found") and s["visible"] == visible else None)(wine.state()))


def wait_text(wine, name, expected, what, timeout=TIMEOUT):
    def probe():
        state = wine.state()
        return state if state.get("found") and control_text(state, name) == expected else None
    try:
        return wait_for(what, probe, timeout)
    except TestFailure:
        state = wine.state()
        raise TestFailure("%s: %s is %r, expected %r" % (what, name, control_text(state, name) if state.get("found")
                                                          else None, expected))


def wait_box(wine, what, timeout=TIMEOUT):
    return wait_for(what, lambda: wine.boxes(), timeout)[0]


def docked_place(place):
    screen_w, screen_h = place["screen"]
    _, _, w, h = place["outer"]
    return [screen_w - w - 20, screen_h - h - 50]


def check_captions_fit(wine, scale):
    """Every static text, check box, button and group title within its control as the window
    draws it: GetTextExtentPoint32 in the control's font at the display's DPI, with what the
    control draws beside the text."""
    captions = json.loads(wine.driver("captions"))
    step("%d captions measured at %s" % (len(captions), scale))
    check(len(captions) >= 10, "captions measured: %s" % sorted(captions))
    cut = ["%s \"%s\" needs %d px and has %d" % (name, c["caption"], c["needed"], c["room"])
           for name, c in sorted(captions.items()) if c["needed"] > c["room"]]
    check(not cut, "captions cut at %s: %s" % (scale, "; ".join(cut)))


def centred_place(place):
    left, top, width, height = place["workArea"]
    _, _, w, h = place["outer"]
    return [left + (width - w) // 2, top + (height - h) // 2]


# ---------------------------------------------------------------------------------------
# Cases


def wait_first_tick(wine):
    """The check timer's first tick (5 s after start) over: every balance refresh ends with
    "Баланс: ..." in the status line, or "Введите логин и пароль." while the fields are
    empty. A command started before it could run nested inside the tick's requests, and the
    tick's older reading would then be shown after it."""
    wait_for("the first check tick", lambda: (control_text(wine.state(), "statusBar") or "").startswith(
        ("Баланс:", "Введите логин и пароль.")))


def login_and_check(wine):
    wait_first_tick(wine)
    wine.driver("set", control_id("loginEdit"), LOGIN)
    wine.driver("set", control_id("passwordEdit"), PASSWORD)
    wine.driver("menu", "tray", "checkBalance")
    wait_text(wine, "statusBar", STATUS_TEXT, "the balance in the status line")


def check_plain_box(box, text_start, text_end):
    check_equal(box["caption"], TITLE, "plain box caption")
    check(box["text"].startswith(text_start) and box["text"].endswith(text_end), "plain box text: %r" % box["text"])
    check_equal(box["icon"], False, "plain box icon")
    check_equal([(b["id"], b["default"]) for b in box["buttons"]], [(IDOK, True)], "plain box buttons")


LOCAL_TIME = r"\d\d\.\d\d\.\d{4} \d\d:\d\d"


def fill_history(env, checks):
    """The program's history.db holds these checks of "demo" ("<UTC seconds> <kopecks>|failed"
    lines), written by tools/history-fill's program."""
    wine, program, args = env["wine"], env["program"], env["args"]
    filled = subprocess.run(wine.command + [args.history_fill, "Z:" + os.path.join(program.folder, "history.db"), LOGIN],
                            input="".join(line + "\n" for line in checks).encode(), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=120)
    check(filled.returncode == 0, "history_fill: %s" % filled.stderr.decode("utf-8", "replace"))


def add_settings(program, lines):
    """Lines put first into settings.ini's "Настройки" section (whose earlier keys they hide)."""
    text = program.settings().replace("[Настройки]\r\n", "[Настройки]\r\n" + lines + "\r\n", 1)
    with open(os.path.join(program.settings_folder, "settings.ini"), "wb") as f:
        f.write(text.encode("utf-8"))

def password_is(wine, password, target=None):
    """0: the Credential Manager entry (the first account's, or target) holds password;
    1: another; 3: none."""
    status, _ = wine.run(wine.driver_exe, "password-is", password, *([target] if target else []))
    return status


def store_password(wine, store_program, login, password):
    """An account's password put into Credential Manager as the program keeps it."""
    stored = subprocess.run(wine.command + [store_program, login], input=(password + "\n").encode(),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    check_equal(stored.returncode, 0, "store_password's exit status")


def read_bytes(path):
    """The file's bytes; None while it is not there (between the install's move and copy)."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None
