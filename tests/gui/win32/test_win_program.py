#!/usr/bin/python3
"""Saldomon.exe as a user meets it, under Wine in the X session of scripts/test-windows
(Xvfb, openbox, trayer), against the demo portal on this machine.

The program runs from a scratch folder with its own settings.ini (the portal at
https://localhost:PORT, its test CA trusted through "ДоверенныеСертификаты") and
SALDOMON_TEST_MIRROR=1, which adds two hidden controls copying the tray hint and the last
balloon, and SALDOMON_TEST_LONGEST_WAIT_MS, which shortens the card and payment commands'
wait for the portal (the demo portal applies a card within a second). ui_driver.exe, under the same Wine server, finds the window and its controls by
their fixed IDs (src/gui/win32/ControlIds.h), types into them, picks menu items and reads texts
and message boxes.

    test_win_program.py CASE --program Saldomon.exe --driver ui_driver.exe --wine-run WINE_RUN
                        --arch win64 --prefix PREFIX --source-dir SOURCE --work-dir DIR

Cases:
  startup_docks         shown centred, hidden and docked with the icon in the tray; the
                        window's style, controls, start texts and tab order, every caption
                        within its control; tray clicks and
                        the show/hide commands; a second start shows the running window
  check_shows_balance   "Проверить баланс" from the tray menu: label, status line and tray
                        hint; a grown balance raises the top-up balloon
  exit_from_tray_menu   "Выход (Выгрузить)" from the tray menu ends the program with the
                        settings written and the password in Credential Manager; the next
                        start checks the balance with it
  window_menu_about     the window's menu: the about and help boxes (plain: OK, no icon), the
                        PIN check box and the promised payment's question box (Yes, No,
                        Cancel, question icon, Yes the default)
  card_activation       a card activated: the window stays responsive during the portal's
                        apply time, the result box and the new balance
  self_update           auto-update on: the first check tick downloads the newer build
                        (Authenticode-signed by the configured publisher), moves the running
                        Saldomon.exe aside and puts the new one in its place; the next start
                        runs the new version and cleans up
  self_update_refuses_foreign_signature
                        the same with a build signed by another key: deleted, nothing installed
  release_update        scripts/release-files writes Saldomon.exe (signed) and version.txt of
                        the program as built; the program one version older installs it at
                        its first check tick and runs as the released version next time
  high_dpi              at 150 % (144 DPI) every control at 1.5 times its design place, the
                        labels' font scaled with them, every caption within its control
  history_window        the demo's 90 days of history: "История баланса..." from the tray
                        menu opens the history window (once), its ranges and totals; another
                        range other totals; the pointer over the chart shows its moment; the
                        range saved as CSV through the "Save as" dialog; closed and opened
                        again; at 150 % the chart's labels drawn half as large again
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "demo-portal"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "history-fill"))
from demo_history import checks as demo_history_checks  # noqa: E402
from portal_process import PortalProcess, PortalStartError  # noqa: E402
from window_description import WindowDescription  # noqa: E402

IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7

TITLE = "Saldomon"
HELP_TEXT = ("Основные параметры в файле settings.ini\r"
             ">> ПорогПредупреждения - Задает порог минимума баланса, ниже которого выводится напоминание\r\n"
             "      о необходимости пополнить баланс. По умолчанию равен 2 р.\r"
             ">> ПериодПроверкиБаланса - Интервал проверки баланса в секундах. По умолчанию 3600 секунд (один час)")
DOMAIN = "tivanet.ru"
LOGIN, PASSWORD = "demo", "demo123"  # tools/demo-portal/demo-accounts.json
STATUS_TEXT = "Баланс: 123,45 р."
HINT_TEXT = "Баланс: 123,45 рублей"
LABEL_TEXT = "123 р. 45 к."

# The window as described (src/window/WindowDescription.h): every control's place, caption
# and ID, the commands and the menus. The driver, built from the same description, tells it
# (main() asks it before the first case) and takes commands and menu items by their names.
WINDOW = None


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
    def __init__(self, args):
        self.command = [args.wine_run, "--arch", args.arch, "--prefix", args.prefix]
        self.driver_exe = args.driver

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
    """Saldomon.exe copied into a scratch folder with its settings.ini, run under Wine."""

    def __init__(self, args, wine, folder, portal):
        self.wine = wine
        self.folder = folder
        self.path = os.path.join(folder, "Saldomon.exe")
        self.process = None
        self.log_path = os.path.join(folder, "..", "program.log")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(args.program, self.path)
        shutil.copy(portal.ca_path, os.path.join(folder, "ca.pem"))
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
        with open(os.path.join(self.folder, "settings.ini"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))

    def settings(self):
        with open(os.path.join(self.folder, "settings.ini"), "rb") as f:
            return f.read().decode("utf-8")

    def start(self):
        step("starting Saldomon.exe")
        environment = dict(os.environ, SALDOMON_TEST_MIRROR="1", SALDOMON_TEST_LONGEST_WAIT_MS=LONGEST_WAIT_MS)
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

def case_startup_docks(env):
    wine, program = env["wine"], env["program"]
    icons_before = tray_icon_count()
    watch = wine.driver_in_background("watch-start", 30000)
    time.sleep(0.3)  # the watch is looking before the program starts
    program.start()
    out, err = watch.communicate(timeout=60)
    check(watch.returncode == 0, "the window was not shown and hidden again: %s %s"
          % (out.decode("utf-8", "replace"), err.decode("utf-8", "replace")))
    places = json.loads(out.decode("utf-8"))
    step("shown at %s for %d ms, then hidden at %s" % (places["shown"]["outer"], places["shownMs"],
                                                      places["hidden"]["outer"]))
    check_equal(places["shown"]["outer"][:2], centred_place(places["shown"]),
                "the first showing's outer frame (centred in the work area)")
    check_equal(places["hidden"]["outer"][:2], docked_place(places["hidden"]),
                "the docked outer frame (20 px from the right, 50 px from the bottom of the screen)")
    check_equal(places["hidden"]["outer"][2:], places["shown"]["outer"][2:], "the outer size after docking")
    wait_for("the icon in the tray", lambda: tray_icon_count() > icons_before)

    step("the window's style, controls and start texts")
    state = wine.state()
    check_equal(state["caption"], caption_of(env["args"].version), "caption: the project version")
    check_equal(state["client"], [0, 0] + WINDOW.client, "client area")
    check_equal(state["style"], {"caption": True, "sysMenu": False, "sizable": False, "minimizeBox": False,
                                 "maximizeBox": False, "topmost": True}, "window style")
    for name, place, text, sized_to_text in designed_controls():
        control = state["controls"][name]
        # Labels size themselves to their text: only their top-left corner is fixed.
        compared = 2 if sized_to_text else (3 if place[3] is None else 4)
        check_equal(control["rect"][:compared], place[:compared], name + " place")
        if text is not None:
            check_equal(control["text"], text, name + " text")
    check_equal(state["tabOrder"], WINDOW.tab_order(), "tab order")
    check_equal(state["checked"], {"autostartBox": False, "autoUpdateBox": False}, "check boxes")
    check_captions_fit(wine, "100 %")
    check_equal(control_text(state, "trayHintMirror"), TITLE, "first tray hint")
    check(not state["controls"]["trayHintMirror"]["visible"], "the mirror is hidden")

    step("tray clicks show and hide the window at the docked place")
    docked = places["hidden"]["outer"]
    wine.driver("tray", "left")
    state = wait_visible(wine, True, "the window shown by a tray click")
    check_equal(state["outer"], docked, "the shown window's place")
    check_equal(state["focus"], control_id("pinEdit"), "the focus on showing")
    wine.driver("tray", "double")
    wait_visible(wine, False, "a double click hiding the window (once)")
    time.sleep(0.3)
    check(not wine.state()["visible"], "a double click toggled twice")
    wine.driver("tray", "left")
    wait_visible(wine, True, "the window shown again")
    wine.driver("command", "hide")
    wait_visible(wine, False, "\"Скрыть\" hiding the window")
    wine.driver("command", "hide")
    time.sleep(0.3)
    check(not wine.state()["visible"], "\"Скрыть\" on a hidden window changed something")
    wine.driver("command", "show")
    wait_visible(wine, True, "\"Отобразить\" showing the window")
    wine.driver("click", control_id("hideButton"))
    wait_visible(wine, False, "the hide button hiding the window")

    step("a second start shows the running window and ends")
    check_equal(program.start_another(), 0, "the second start's exit status")
    wait_visible(wine, True, "the running window shown by the second start")
    check(program.process.poll() is None, "the first program ended")

    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")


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


def case_check_shows_balance(env):
    wine, program, portal = env["wine"], env["program"], env["portal"]
    program.start()
    wait_docked(wine)
    step("\"Проверить баланс\" from the tray menu")
    login_and_check(wine)
    state = wine.state()
    check_equal(control_text(state, "balanceLabel"), LABEL_TEXT, "balance label")
    check_equal(control_text(state, "trayHintMirror"), HINT_TEXT, "tray hint")
    logins = [r for r in portal.requests() if ["oper_user", LOGIN] in r.get("fields", [])]
    check(logins, "no login reached the portal")
    check_equal(dict((k.lower(), v) for k, v in logins[0]["headers"]).get("host"), "localhost:%d" % portal.port,
                "Host header")

    step("a grown balance: the top-up balloon")
    portal.control("set-balance", login=LOGIN, balance="150,45")
    wine.driver("menu", "tray", "checkBalance")
    wait_text(wine, "statusBar", "Баланс: 150,45 р.", "the new balance in the status line")
    wait_text(wine, "noticeMirror", "Пополнение баланса: 27,00 р.\nБаланс составил: 150,45 р.\nБлагодарим Вас!",
              "the top-up balloon")
    check_equal(control_text(wine.state(), "balanceLabel"), "150 р. 45 к.", "balance label")
    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")


def case_exit_from_tray_menu(env):
    wine, program = env["wine"], env["program"]
    program.start()
    wait_docked(wine)
    wine.driver("set", control_id("loginEdit"), LOGIN)
    wine.driver("set", control_id("passwordEdit"), PASSWORD)
    step("\"Выход (Выгрузить)\" from the tray menu of the hidden window")
    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")
    settings = program.settings()
    check("Логин=demo\r\n" in settings, "the login is not in settings.ini:\n" + settings)
    check(PASSWORD not in settings and "64656D6F313233" not in settings,
          "the password is in settings.ini:\n" + settings)

    step("the next start checks the balance with the stored password")
    program.start()
    wait_docked(wine)
    wait_text(wine, "loginEdit", LOGIN, "the login loaded")
    wine.driver("menu", "tray", "checkBalance")
    wait_text(wine, "statusBar", STATUS_TEXT, "the balance with the password from Credential Manager")
    wine.driver("tray", "left")
    wait_visible(wine, True, "the window shown")
    wine.driver("click", control_id("exitButton"))
    check_equal(program.wait_exit(), 0, "exit status after the exit button")

    step("Saldomon.log beside the program: both runs, CR LF line ends")
    with open(os.path.join(program.folder, "Saldomon.log"), "rb") as f:
        log = f.read().decode("utf-8")
    check(log.endswith("\r\n") and "\n" not in log.replace("\r\n", ""), "CR LF line ends: %r" % log[-200:])
    lines = log.split("\r\n")[:-1]
    check(all(re.match(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (info|warning|error): ", line) for line in lines),
          "each line starts with the local time and a level: %r" % lines)
    starts = [line for line in lines if " info: start: Saldomon %s, folder mode" % env["args"].version in line]
    check_equal(len(starts), 2, "start lines")
    check_equal(len([line for line in lines if line.endswith(" info: stop")]), 2, "stop lines")
    check(lines[-1].endswith(" info: stop"), "the last line is the stop: %r" % lines[-1])
    check(any(line.endswith("info: balance check: 123.45 roubles") for line in lines), "the check's outcome: %r" % lines)
    check(PASSWORD not in log and "64656D6F313233" not in log, "the password reached the log")


def check_plain_box(box, text_start, text_end):
    check_equal(box["caption"], TITLE, "plain box caption")
    check(box["text"].startswith(text_start) and box["text"].endswith(text_end), "plain box text: %r" % box["text"])
    check_equal(box["icon"], False, "plain box icon")
    check_equal([(b["id"], b["default"]) for b in box["buttons"]], [(IDOK, True)], "plain box buttons")


def case_window_menu_about(env):
    wine, program = env["wine"], env["program"]
    program.start()
    wait_docked(wine)
    wine.driver("tray", "left")
    wait_visible(wine, True, "the window shown")

    step("\"О программе\" and \"Справка\" from the window's menu")
    wine.driver("menu", "window", "about")
    box = wait_box(wine, "the about box")
    check_plain_box(box, "Saldomon", "\rПрограмма предназначена для управления аккаунтом tivanet в обход web версии ЛКСП.")
    wine.driver("answer", IDOK)
    wait_for("the about box closed", lambda: not wine.boxes())
    wine.driver("menu", "window", "help")
    box = wait_box(wine, "the help box")
    # Its four lines exactly, then, after an empty line, where settings.ini and the log are.
    check_plain_box(box, HELP_TEXT + "\r\n\r\nФайл настроек: ", "\\Saldomon.log")
    check(re.fullmatch(re.escape(HELP_TEXT) + r"\r\n\r\nФайл настроек: (.+)\\settings\.ini\r\n"
                       r"Журнал работы: \1\\Saldomon\.log", box["text"]) is not None,
          "help box text: %r" % box["text"])
    wine.driver("answer", IDOK)
    wait_for("the help box closed", lambda: not wine.boxes())

    step("a PIN too short")
    wine.driver("set", control_id("pinEdit"), "123")
    wine.driver("click", control_id("activateCardButton"))
    box = wait_box(wine, "the PIN box")
    check_plain_box(box, "Необходимо указать 16-ти значный пин-код с карточки.",
                    "Необходимо указать 16-ти значный пин-код с карточки.")
    check(not wine.state()["controls"]["activateCardButton"]["enabled"], "the button is enabled while its box shows")
    wine.driver("answer", IDOK)
    wait_for("the activate button enabled again",
             lambda: not wine.boxes() and wine.state()["controls"]["activateCardButton"]["enabled"])

    step("the promised payment's question")
    wine.driver("click", control_id("claimPaymentButton"))
    box = wait_box(wine, "the question box")
    check_equal(box["caption"], "ВНИМАНИЕ!!!", "question caption")
    check(box["text"].startswith("Вы собираетесь активировать обещанный платеж.\r") and
          box["text"].endswith("\rПРОДОЛЖИТЬ?"), "question text: %r" % box["text"])
    check_equal(box["icon"], True, "question icon")
    check_equal([(b["id"], b["default"]) for b in box["buttons"]],
                [(IDCANCEL, False), (IDYES, True), (IDNO, False)], "question buttons")
    wine.driver("answer", IDNO)
    wait_for("the question box closed", lambda: not wine.boxes())
    wine.driver("menu", "window", "exit")
    check_equal(program.wait_exit(), 0, "exit status")


def case_card_activation(env):
    wine, program, portal = env["wine"], env["program"], env["portal"]
    program.start()
    wait_docked(wine)
    login_and_check(wine)
    wine.driver("tray", "left")
    wait_visible(wine, True, "the window shown")
    step("activating a card of 100 roubles")
    wine.driver("set", control_id("pinEdit"), "1234567890123456")
    wine.driver("click", control_id("activateCardButton"))
    wait_text(wine, "statusBar", "Обработка данных, ждём минутку...", "the wait for the portal")
    # The window answers during the wait: a tray click hides it and another shows it.
    wine.driver("tray", "left")
    wait_visible(wine, False, "the window hidden during the wait")
    wine.driver("tray", "left")
    wait_visible(wine, True, "the window shown during the wait")
    check(not wine.state()["controls"]["activateCardButton"]["enabled"], "the button is enabled during its run")
    box = wait_box(wine, "the result box", timeout=int(LONGEST_WAIT_MS) / 1000 + TIMEOUT)
    check_equal(box["caption"], TITLE, "result box caption")
    check_equal(box["text"], "Карта номиналом 100,00 р. \rуспешно активирована!", "result box text")
    wine.driver("answer", IDOK)
    state = wait_for("the button enabled again",
                     lambda: (lambda s: s if s["controls"]["activateCardButton"]["enabled"] else None)(wine.state()))
    check_equal(control_text(state, "statusBar"), "Карта, номиналом 100,00 рублей успешно активирована!",
                "status line")
    check_equal(portal.control("state")["accounts"][LOGIN]["balance"], "223,45", "the portal's balance")
    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")


def case_high_dpi(env):
    wine, program = env["wine"], env["program"]
    wine.set_dpi(144)
    try:
        program.start()
        state = wait_docked(wine)

        def scaled(pixels):
            return (pixels * 144 + 48) // 96  # to the nearest pixel, as MulDiv rounds

        step("every control at 150 % of its design place")
        check_equal(state["client"], [0, 0, scaled(WINDOW.client[0]), scaled(WINDOW.client[1])], "client area")
        for name, place, _, sized_to_text in designed_controls():
            rect = state["controls"][name]["rect"]
            compared = 2 if sized_to_text else (3 if place[3] is None else 4)
            expected = [scaled(v) for v in place[:compared]]
            check(all(abs(a - b) <= 1 for a, b in zip(rect[:compared], expected)),
                  "%s at %s, not at %s" % (name, rect[:compared], expected))
            if sized_to_text and state["controls"][name]["class"].lower() == "static":
                # The label fits its text, which is drawn in a font scaled with the layout.
                check(rect[3] >= 18, "%s is %d px high: its font was not scaled" % (name, rect[3]))
        check_captions_fit(wine, "150 %")
        wine.driver("menu", "tray", "exit")
        check_equal(program.wait_exit(), 0, "exit status")
    finally:
        wine.set_dpi(None)


def make_publisher(folder, name):
    """A self-signed code signing certificate and its key (PEM), made with openssl."""
    key, cert = os.path.join(folder, name + ".key"), os.path.join(folder, name + ".pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "30", "-subj", "/O=Saldomon tests/CN=" + name,
                    "-addext", "extendedKeyUsage=codeSigning"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return key, cert


def offer_update(env, signer):
    """Puts the newer build, signed by signer (key, cert), and its version file on the
    update server; returns the signed bytes."""
    args, portal = env["args"], env["portal"]
    folder = os.path.join(portal.plain_root, "files", "soft", "my", "Saldomon")
    os.makedirs(folder, exist_ok=True)
    signed = os.path.join(folder, "Saldomon.exe")
    subprocess.run([os.path.join(args.source_dir, "scripts", "sign-update-windows"), signer[0], signer[1],
                    args.next_program, signed], check=True)
    with open(signed, "rb") as f:
        data = f.read()
    with open(os.path.join(folder, "version.txt"), "wb") as f:
        f.write(("%s\r\n%d\r\n" % (args.next_version, len(data))).encode("ascii"))
    return data


def read_bytes(path):
    """The file's bytes; None while it is not there (between the install's move and copy)."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def plain_gets(portal, name):
    return [r for r in portal.requests() if r.get("plain") and r["method"] == "GET" and r["path"].endswith("/" + name)]


def start_with_auto_update(env, publisher_cert_path):
    program, portal = env["program"], env["portal"]
    shutil.copy(publisher_cert_path, os.path.join(program.folder, "publisher.pem"))
    program.write_settings(portal.base_url, update_url=portal.update_url, auto_update=True,
                           publisher_cert="publisher.pem")
    program.start()


def case_self_update(env):
    wine, program, portal, args = env["wine"], env["program"], env["portal"], env["args"]
    publisher = make_publisher(env["work_dir"], "publisher")
    signed = offer_update(env, publisher)
    original = read_bytes(program.path)
    start_with_auto_update(env, publisher[1])
    wait_docked(wine)
    step("the first check tick installs the newer build")
    moved = os.path.join(program.folder, "Saldomon.delete_on_reboot")
    wait_for("the running executable moved aside", lambda: os.path.exists(moved), timeout=60)
    wait_for("the new executable in place", lambda: read_bytes(program.path) == signed, timeout=30)
    check(read_bytes(moved) == original, "Saldomon.delete_on_reboot is not the old executable")
    check_equal(len(plain_gets(portal, "version.txt")), 1, "version file downloads")
    check_equal(len(plain_gets(portal, "Saldomon.exe")), 1, "executable downloads")
    check(program.process.poll() is None, "the program ended after its update")
    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")

    step("the next start runs the new version and cleans up")
    program.start()
    state = wait_docked(wine)
    check_equal(state["caption"], caption_of(args.next_version),
                "the new version's caption")
    wait_for("the old executable and the download removed",
             lambda: not os.path.exists(moved) and not os.path.exists(os.path.join(program.folder, "Saldomon.tmp")),
             timeout=60)
    wait_for("the second version check", lambda: len(plain_gets(portal, "version.txt")) == 2, timeout=30)
    time.sleep(1)
    check_equal(len(plain_gets(portal, "Saldomon.exe")), 1, "executable downloads (the same version is not fetched)")
    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")


def case_self_update_refuses_foreign_signature(env):
    wine, program, portal = env["wine"], env["program"], env["portal"]
    publisher = make_publisher(env["work_dir"], "publisher")
    stranger = make_publisher(env["work_dir"], "stranger")
    offer_update(env, stranger)
    original = read_bytes(program.path)
    start_with_auto_update(env, publisher[1])
    wait_docked(wine)
    step("the newer build signed by another key")
    wait_for("the executable downloaded", lambda: plain_gets(portal, "Saldomon.exe"), timeout=60)
    wait_for("the update check over", lambda: control_text(wine.state(), "statusBar") != "Проверка обновления...")
    check(not os.path.exists(os.path.join(program.folder, "Saldomon.tmp")), "the refused download was kept")
    check(not os.path.exists(os.path.join(program.folder, "Saldomon.delete_on_reboot")), "something was installed")
    check(read_bytes(program.path) == original, "Saldomon.exe changed")
    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")


# A prepared history of "demo" (UTC seconds, kopecks): 164,60 then 123,45 four days later,
# 10,29 a day and 12 days left. The local times depend on Wine's time zone: matched loosely.
PREPARED_HISTORY = [(1741590900, 16460), (1741936500, 12345)]
LOCAL_TIME = r"\d\d\.\d\d\.\d{4} \d\d:\d\d"
ISO_TIME = r"\d{4}-\d\d-\d\dT\d\d:\d\d:00[+-]\d\d:\d\d"


def command(env, *arguments):
    """Saldomon.exe's command in its folder: (status, standard output, standard error)."""
    wine, program = env["wine"], env["program"]
    before = wine.state().get("found")
    done = subprocess.run(wine.command + [program.path] + list(arguments), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    out, err = done.stdout.decode("utf-8"), done.stderr.decode("utf-8", "replace")
    # Wine's own complaints (fixme:, err:) share the standard error; the command's lines do not.
    err = "".join(line for line in err.splitlines(True) if not re.match(r"^[0-9a-f]{4}:(fixme|err|warn):", line))
    step("%s -> %d, stdout %r, stderr %r" % (" ".join(arguments), done.returncode, out, err))
    check(wine.state().get("found") == before, "%s opened no window" % " ".join(arguments))
    check("Saldomon warning" not in err and "Saldomon error" not in err, "no log line on standard error")
    return done.returncode, out, err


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
    with open(os.path.join(program.folder, "settings.ini"), "wb") as f:
        f.write(text.encode("utf-8"))


def case_command_line(env):
    wine, program, args = env["wine"], env["program"], env["args"]
    step("a prepared history")
    fill_history(env, ["%d %d" % c for c in PREPARED_HISTORY])
    add_settings(program, "Логин=%s\r\nПароль=64656D6F313233" % LOGIN)
    settings = program.settings()

    code, out, err = command(env, "--balance")
    check(code == 0 and err == "" and re.fullmatch("123,45 р. на %s, хватит примерно на 12 дн.\n" % LOCAL_TIME, out),
          "--balance")
    code, out, err = command(env, "--balance", "--json")
    check(code == 0 and err == "" and re.fullmatch(
        r'\{"balance":"123\.45","checked_at":"%s","days_left":12,"spending_per_day":"10\.29"\}\n' % ISO_TIME, out),
        "--balance --json")
    code, out, err = command(env, "--history")
    check(code == 0 and err == "" and re.fullmatch(
        r"time,balance,change\n%s,164\.60,\n%s,123\.45,-41\.15\n" % (ISO_TIME, ISO_TIME), out), "--history")
    code, out, err = command(env, "--version")
    check_equal((code, out, err), (0, "Saldomon 1.0.1.23\n", ""), "--version")
    code, out, err = command(env, "--bogus")
    check(code == 2 and out == "" and err.startswith("Saldomon: неизвестный параметр: --bogus\n"), "--bogus")

    step("--check against the demo portal with the legacy password (no forecast: one check in 30 days)")
    env["portal"].control("set-balance", login=LOGIN, balance="100,00")
    code, out, err = command(env, "--check")
    check(code == 0 and err == "" and re.fullmatch("100,00 р. на %s\n" % LOCAL_TIME, out),
          "--check")
    check_equal(program.settings(), settings, "settings.ini after the commands")

    step("--check while the window program runs")
    program.start()
    wait_docked(wine)
    env["portal"].control("set-balance", login=LOGIN, balance="90,00")
    code, out, err = command(env, "--check", "--json")
    check(code == 0 and err == "" and json.loads(out)["balance"] == "90.00", "--check --json while it runs")
    check(program.process.poll() is None, "the window program runs on")
    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")

    step("a refused login")
    add_settings(program, "Пароль=77726F6E67")  # "wrong": the window moved the right one away
    wine.driver("forget-password")
    check_equal(command(env, "--check"), (1, "", "Портал не принял логин или пароль.\n"), "a refused login")


def case_release_update(env):
    wine, program, portal, args = env["wine"], env["program"], env["portal"], env["args"]
    publisher = make_publisher(env["work_dir"], "publisher")
    step("scripts/release-files writes the Windows half of the release")
    result = subprocess.run([os.path.join(args.source_dir, "scripts", "release-files"), "--version", args.version,
                             "--key", publisher[0], "--cert", publisher[1], "--windows", args.program,
                             portal.plain_root], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    check(result.returncode == 0, "release-files: %s" % result.stdout.decode("utf-8", "replace"))
    folder = os.path.join(portal.plain_root, "files", "soft", "my", "Saldomon")
    released = read_bytes(os.path.join(folder, "Saldomon.exe"))
    check_equal(read_bytes(os.path.join(folder, "version.txt")),
                ("%s\r\n%d\r\n" % (args.version, len(released))).encode("ascii"),
                "version.txt: the version, CR LF, the exact size, CR LF")

    shutil.copy(args.previous_program, program.path)
    start_with_auto_update(env, publisher[1])
    state = wait_docked(wine)
    check_equal(state["caption"], caption_of(args.previous_version), "the previous version's caption")
    step("the first check tick installs the release")
    wait_for("the release in place", lambda: read_bytes(program.path) == released, timeout=60)
    check_equal(len(plain_gets(portal, "Saldomon.exe")), 1, "executable downloads")
    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")

    step("the next start runs the released version")
    program.start()
    state = wait_docked(wine)
    check_equal(state["caption"], caption_of(args.version), "the released version's caption")
    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")


def case_wake_after_failure(env):
    """A check that failed keeps the balance, dims it in the hint with the time it was seen
    and names the next try; a wake from sleep (WM_POWERBROADCAST) checks again at once."""
    wine, program, portal = env["wine"], env["program"], env["portal"]
    program.start()
    wait_docked(wine)
    login_and_check(wine)

    step("the portal answers 500: the failure with its next try, the balance kept")
    portal.control("fail", path="/main.html", status="500", count="-1")
    wine.driver("menu", "tray", "checkBalance")
    failed = "ОШИБКА! Не удалось проверить баланс. Следующая попытка в "
    wait_for("the failure in the status line",
             lambda: (control_text(wine.state(), "statusBar") or "").startswith(failed))
    state = wine.state()
    check_equal(control_text(state, "balanceLabel"), LABEL_TEXT, "balance label")
    hint = control_text(state, "trayHintMirror") or ""
    check(hint.startswith("Баланс на ") and hint.endswith(": 123,45 рублей") and len(hint) == len(
        "Баланс на 10:15: 123,45 рублей"), "the stale hint: %r" % hint)
    check_equal(control_text(state, "noticeMirror") or "", "", "no balloon from a failure")

    step("the portal recovers; the system sleeps and wakes: a check within 10 s")
    portal.control("fail", path="/main.html", count="0")
    before = len([r for r in portal.requests() if r["path"] == "/main.html"])
    wine.driver("power", "sleep")
    wine.driver("power", "wake")
    wait_for("a check after the wake",
             lambda: len([r for r in portal.requests() if r["path"] == "/main.html"]) > before, timeout=10)
    wait_text(wine, "statusBar", STATUS_TEXT, "the balance again")
    check_equal(control_text(wine.state(), "trayHintMirror"), HINT_TEXT, "tray hint")
    check_equal(control_text(wine.state(), "noticeMirror") or "", "", "no top-up balloon after the recovery")
    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")


RANGE_BUTTONS = ["historyWeekButton", "historyMonthButton", "historyQuarterButton", "historyYearButton",
                 "historyAllButton"]
TOTALS_LABELS = ["historySpentLabel", "historyRisenLabel", "historyPerDayLabel", "historyForecastLabel"]
HISTORY_DESIGN = None  # the history window as described


def history_state(wine):
    return json.loads(wine.driver("history-state"))


def wait_history(wine, what, probe, timeout=TIMEOUT):
    """The history window's state once probe(state) holds."""
    def probed():
        state = history_state(wine)
        return state if state.get("found") and probe(state) else None
    return wait_for(what, probed, timeout)


def totals_of(state):
    return [control_text(state, name) for name in TOTALS_LABELS]


def open_history(wine):
    wine.driver("menu", "tray", "showHistory")
    return wait_history(wine, "the history window shown", lambda s: s["visible"])


def time_labels_height(bitmap_path):
    """The height of the time axis' labels in the captured chart (a bottom-up 24-bit BMP):
    from the first to the last row under the axis with text's dark pixels, right of the
    money axis (whose lowest label stands half below the time axis)."""
    with open(bitmap_path, "rb") as f:
        data = f.read()
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little", signed=True)
    height = int.from_bytes(data[22:26], "little", signed=True)
    stride = (width * 3 + 3) & ~3

    def pixel(x, y):  # y from the top
        row = offset + (height - 1 - y) * stride
        b, g, r = data[row + 3 * x: row + 3 * x + 3]
        return r, g, b

    # The axes: the row and the column with the most pixels of the axes' ink.
    axis_ink = (0x7d, 0x70, 0x62)

    def is_axis(x, y):
        return all(abs(a - b) <= 12 for a, b in zip(pixel(x, y), axis_ink))
    time_axis = max(range(height // 2, height), key=lambda y: sum(is_axis(x, y) for x in range(width)))
    money_axis = max(range(width // 2), key=lambda x: sum(is_axis(x, y) for y in range(height)))
    rows = [y for y in range(time_axis + 2, height)
            if any(max(pixel(x, y)) < 0x60 for x in range(money_axis + 2, width))]
    check(rows, "no text under the chart's time axis (row %d of %d)" % (time_axis, height))
    return rows[-1] - rows[0] + 1


def case_history_window(env):
    wine, program, portal, args = env["wine"], env["program"], env["portal"], env["args"]
    global HISTORY_DESIGN
    HISTORY_DESIGN = WindowDescription.from_json(wine.driver("describe"), "historyWindow")
    step("the demo's history: 90 days ending at the portal's balance")
    fill_history(env, demo_history_checks(int(time.time()), 12345))
    add_settings(program, "Логин=%s\r\nПароль=64656D6F313233" % LOGIN)
    program.start()
    wait_docked(wine)
    wait_first_tick(wine)  # its reading of the history comes before the pointer's

    step("\"История баланса...\" from the tray menu")
    state = open_history(wine)
    check_equal(state["caption"], "История баланса", "the history window's caption")
    check_equal(state["client"], [0, 0] + HISTORY_DESIGN.client, "the history window's client area")
    check_equal([control_text(state, name) for name in RANGE_BUTTONS],
                ["7 дней", "30 дней", "90 дней", "Год", "Всё"], "the range buttons")
    check_equal([state["controls"][name]["checked"] for name in RANGE_BUTTONS],
                [False, True, False, False, False], "the range chosen at first")
    check_equal(control_text(state, "historySaveButton"), "Сохранить в CSV...", "the CSV button")
    for name in ["historyChart", "historySaveButton"] + RANGE_BUTTONS:
        check_equal(state["controls"][name]["rect"], HISTORY_DESIGN.place(name), name + " place")
    month = totals_of(state)
    step("30 days: %s" % month)
    check(month[0] in ("Расход: 290,00 р.", "Расход: 300,00 р."), "the month's spending: %r" % month[0])
    check_equal(month[1], "Пополнения: 150,00 р.", "the month's top-ups")
    check(re.fullmatch(r"В среднем за день: \d+,\d\d р\.", month[2]), "the month's average: %r" % month[2])
    check(re.fullmatch(r"Хватит примерно на 1[12] дн\.", month[3]), "the forecast: %r" % month[3])

    step("a second command brings the one window to the front")
    wine.driver("menu", "tray", "showHistory")
    time.sleep(0.5)
    check_equal(history_state(wine)["count"], 1, "history windows open")

    step("7 days: other totals")
    wine.driver("history-click", HISTORY_DESIGN.control_id("historyWeekButton"))
    state = wait_history(wine, "the week's totals", lambda s: totals_of(s) != month)
    week = totals_of(state)
    step("7 days: %s" % week)
    check_equal([state["controls"][name]["checked"] for name in RANGE_BUTTONS],
                [True, False, False, False, False], "the week chosen")
    check(re.fullmatch(r"Расход: [67]0,00 р\.", week[0]), "the week's spending: %r" % week[0])
    check_equal(week[1], "Пополнения: 0,00 р.", "the week's top-ups")
    check_equal(week[3], month[3], "the forecast is the program's, whatever the range")

    step("a check while it is open: read again")
    portal.control("set-balance", login=LOGIN, balance="100,00")
    wine.driver("menu", "tray", "checkBalance")
    state = wait_history(wine, "the week's totals after the check", lambda s: totals_of(s)[0] != week[0])
    check_equal(control_text(state, "historySpentLabel"),
                "Расход: %s,45 р." % (int(week[0].split()[1].split(",")[0]) + 23),
                "the week's spending with the fall from 123,45 to 100,00")

    step("the pointer over the chart shows its moment")
    left, top, width, height = state["controls"]["historyChart"]["rect"]
    wine.driver("chart-point", width * 3 // 4, height // 2)
    state = wait_history(wine, "the moment under the pointer",
                         lambda s: control_text(s, "historyPointLabel") != "")
    check(re.fullmatch(LOCAL_TIME + r" — \d+,\d\d р\.", control_text(state, "historyPointLabel")),
          "the moment's text: %r" % control_text(state, "historyPointLabel"))

    step("the week saved as CSV")
    csv_path = os.path.join(env["work_dir"], "неделя.csv")
    wine.driver("history-click", HISTORY_DESIGN.control_id("historySaveButton"))
    wine.driver("save-as", "Z:" + csv_path.replace("/", "\\"))
    data = wait_for("the CSV file", lambda: read_bytes(csv_path))
    check(data.startswith(b"\xef\xbb\xbf" + "Дата;Баланс;Изменение\r\n".encode("utf-8")),
          "the CSV's start: %r" % data[:60])
    rows = data[3:].decode("utf-8").split("\r\n")
    check_equal(rows[-1], "", "the CSV's last line end")
    rows = rows[1:-1]
    check(8 <= len(rows) <= 10, "a row for each of the week's balances: %r" % rows)
    check(re.fullmatch(LOCAL_TIME + r";\d+,\d\d;", rows[0]), "the first row: %r" % rows[0])
    check(all(re.fullmatch(LOCAL_TIME + r";\d+,\d\d;-10,00", row) for row in rows[1:-1]), "the rows: %r" % rows)
    check(re.fullmatch(LOCAL_TIME + r";100,00;-23,45", rows[-1]), "the last row, the check's: %r" % rows[-1])

    step("closed, and opened again")
    wine.driver("history-close")
    wait_for("the history window gone", lambda: not history_state(wine)["found"])
    check(program.process.poll() is None, "the program ended with the history window")
    state = open_history(wine)
    check_equal([state["controls"][name]["checked"] for name in RANGE_BUTTONS],
                [False, True, False, False, False], "a new window starts at 30 days")
    wine.driver("chart-point", 0, 0)
    time.sleep(0.3)  # nothing to point at outside the plot; the chart is drawn by now
    normal = os.path.join(env["work_dir"], "chart-96.bmp")
    wine.driver("chart-capture", "Z:" + normal.replace("/", "\\"))
    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")
    check(not history_state(wine)["found"], "the history window outlived the program")

    step("at 150 %: the chart and its labels half as large again")
    wine.set_dpi(144)
    try:
        program.start()
        wait_docked(wine)
        state = open_history(wine)
        scaled = [(v * 144 + 48) // 96 for v in HISTORY_DESIGN.place("historyChart")]
        check(all(abs(a - b) <= 1 for a, b in zip(state["controls"]["historyChart"]["rect"], scaled)),
              "the chart at %s, not at %s" % (state["controls"]["historyChart"]["rect"], scaled))
        time.sleep(0.3)
        large = os.path.join(env["work_dir"], "chart-144.bmp")
        wine.driver("chart-capture", "Z:" + large.replace("/", "\\"))
        wine.driver("menu", "tray", "exit")
        check_equal(program.wait_exit(), 0, "exit status")
    finally:
        wine.set_dpi(None)
    small_text, large_text = time_labels_height(normal), time_labels_height(large)
    step("the time labels' height: %d px at 100 %%, %d px at 150 %%" % (small_text, large_text))
    check(small_text >= 5 and 1.3 <= large_text / small_text <= 1.7,
          "the labels were not scaled: %d px, then %d px" % (small_text, large_text))


CASES = {
    "startup_docks": case_startup_docks,
    "check_shows_balance": case_check_shows_balance,
    "exit_from_tray_menu": case_exit_from_tray_menu,
    "window_menu_about": case_window_menu_about,
    "card_activation": case_card_activation,
    "self_update": case_self_update,
    "self_update_refuses_foreign_signature": case_self_update_refuses_foreign_signature,
    "release_update": case_release_update,
    "high_dpi": case_high_dpi,
    "command_line": case_command_line,
    "wake_after_failure": case_wake_after_failure,
    "history_window": case_history_window,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ("--program", "--driver", "--next-program", "--next-version", "--previous-program",
                   "--previous-version", "--version", "--wine-run", "--arch", "--prefix", "--source-dir", "--work-dir"):
        parser.add_argument(option, required=True)
    parser.add_argument("--history-fill", help="tools/history-fill's program (Windows), for a prepared history")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("test_win_program: needs the X session of scripts/test-windows (no DISPLAY)", file=sys.stderr)
        return 1

    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    wine = Wine(args)
    global WINDOW
    WINDOW = WindowDescription.from_json(wine.driver("describe"))
    if wine.state().get("found"):
        print("test_win_program: another Saldomon window is open in this Wine server", file=sys.stderr)
        return 1
    # Nothing stored by an earlier run: the password comes from the window or nowhere; the
    # display at 96 DPI, whatever a case that was stopped halfway left.
    wine.driver("forget-password")
    wine.set_dpi(None)
    portal = DemoPortal(args.source_dir, args.work_dir)
    program = Program(args, wine, os.path.join(args.work_dir, "program"), portal)
    env = {"wine": wine, "portal": portal, "program": program, "args": args, "work_dir": args.work_dir}
    try:
        CASES[args.case](env)
        step("passed")
        return 0
    except TestFailure as failure:
        step("FAILED: %s" % failure)
        state = wine.state()
        if state.get("found"):
            print(json.dumps(state, ensure_ascii=False), flush=True)
            print("message boxes: %s" % json.dumps(wine.boxes(), ensure_ascii=False), flush=True)
        return 1
    finally:
        program.stop()
        wine.driver("forget-password", check_status=False)
        portal.stop()


if __name__ == "__main__":
    sys.exit(main())
