#!/usr/bin/python3
"""The Debian package's life on this machine: installed, run, purged (run by scripts/test
under tests/support/with-session desktop, as root, with the package scripts/package made).

1. apt-get installs the .deb (its Depends, which dpkg-shlibdeps wrote, are already there).
2. saldomon starts from the Exec line of its desktop entry, against the demo portal: the
   window with the package's version in its caption, the tray icon and the balance come;
   the auto-update box is disabled with its hint, and no version file is asked for; the
   help box says where the settings and the log are; the autostart box writes the user's
   own list; "Выход (Выгрузить)" ends it.
3. settings.ini is in $XDG_CONFIG_HOME/saldomon, the log in ~/.local/state/saldomon (the
   XDG default), both folders private; nothing was written under /usr, nor into the
   machine's autostart list.
4. dpkg --purge removes it: the user's own files stay, nothing of the package is left.
"""

import argparse
import os
import re
import shlex
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "gui", "qt"))
import saldomon_desktop as d  # noqa: E402

SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SKIP = 77
PACKAGE = "saldomon"
DESKTOP_ENTRY = "/usr/share/applications/org.example.saldomon.desktop"
PASSWORD_HEX = "64656D6F313233"  # "demo123" in the settings file's legacy form
LABEL_TEXT = "123 р. 45 к."
STATUS_TEXT = "Баланс: 123,45 р."
HELP_FIRST = "Основные параметры в файле settings.ini"
LOCK_WAIT = 300  # seconds another dpkg run on the machine may hold its lock


def dpkg_run(*args):
    """A dpkg command, waiting while another one holds dpkg's lock."""
    deadline = time.monotonic() + LOCK_WAIT
    while True:
        result = subprocess.run(list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode == 0 or "lock" not in result.stdout or time.monotonic() > deadline:
            return result
        time.sleep(2)


def installed():
    result = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", PACKAGE],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return result.returncode == 0 and result.stdout not in ("", "not-installed")


def purge():
    result = dpkg_run("dpkg", "--purge", PACKAGE)
    d.check(result.returncode == 0, "dpkg --purge: %s" % result.stdout)


def entry_value(entry, key):
    """The value of key in the desktop entry's main group."""
    with open(entry, encoding="utf-8") as f:
        lines = [line.rstrip("\n") for line in f]
    values = [line.split("=", 1)[1] for line in lines if line.startswith(key + "=")]
    d.check(len(values) == 1, "one %s line in %s: %s" % (key, entry, values))
    return values[0]


def exec_command(entry):
    """The desktop entry's Exec line as a command (it has no field codes to expand)."""
    line = entry_value(entry, "Exec")
    d.check("%" not in line, "no field codes in %r" % line)
    return shlex.split(line)


def oldest_libssl3():
    """SALDOMON_MIN_DEBIAN_LIBSSL3_VERSION of CMakeLists.txt."""
    with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r'set\(SALDOMON_MIN_DEBIAN_LIBSSL3_VERSION "([^"]+)"\)', f.read())
    d.check(match is not None, "CMakeLists.txt names the oldest libssl3")
    return match.group(1)


def mode_of(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def written_under(root, stamp):
    """Files and folders under root changed after the stamp file (byte-compiled Python
    caches of the test's own tools aside)."""
    out = subprocess.run(["find", root, "-xdev", "-newer", stamp, "-not", "-path", "*/__pycache__*"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    return [line for line in out.splitlines() if line]


def test(args):
    if os.geteuid() != 0:
        print("SKIPPED: installing a package needs root")
        sys.exit(SKIP)
    deb = os.path.abspath(args.deb)
    ws = d.Workspace(args.output)
    portal = None
    program = None
    try:
        fields = dict(line.split(": ", 1) for line in
                      d.run("dpkg-deb", "-f", deb, "Package", "Version", "Depends").splitlines())
        d.check(fields["Version"] == args.version, "package version %r" % fields["Version"])
        for library in ("libc6", "libqt6widgets6", "libcurl4", "libssl3", "libqt6keychain1"):
            d.check(library in fields["Depends"], "%s among the Depends dpkg-shlibdeps found: %s"
                    % (library, fields["Depends"]))
        d.check("libssl3 (>= %s)" % oldest_libssl3() in fields["Depends"].split(", "),
                "the oldest libssl3 of CMakeLists.txt, once: %s" % fields["Depends"])

        # 1. Installed.
        if installed():
            d.step("a saldomon package is installed already: purged first")
            purge()
        machine_autostart = "/etc/xdg/autostart/Saldomon.desktop"
        machine_autostart_before = os.path.exists(machine_autostart)
        d.step("apt-get install " + deb)
        result = subprocess.run(["apt-get", "install", "-y", "-q", "--no-install-recommends",
                                 "-o", "DPkg::Lock::Timeout=%d" % LOCK_WAIT, deb],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        d.check(result.returncode == 0, "apt-get install: %s" % result.stdout[-3000:])
        d.check(installed(), "the package is installed")
        package_files = d.run("dpkg", "-L", PACKAGE).splitlines()
        for path in ("/usr/bin/saldomon", DESKTOP_ENTRY, "/usr/share/metainfo/org.example.saldomon.metainfo.xml",
                     "/usr/share/icons/hicolor/scalable/apps/org.example.saldomon.svg",
                     "/usr/share/icons/hicolor/16x16/apps/org.example.saldomon.png",
                     "/usr/share/icons/hicolor/256x256/apps/org.example.saldomon.png",
                     "/usr/share/man/man1/saldomon.1.gz", "/usr/share/doc/saldomon/copyright"):
            d.check(path in package_files and os.path.exists(path), "the package installs %s" % path)
        stamp = os.path.join(ws.dir, "installed.stamp")
        open(stamp, "w").close()
        time.sleep(1.1)  # anything written later is newer than the stamp, whatever the clock's grain

        # 2. The user's settings where the installed program reads them, the demo portal,
        #    and an update server that records whether it is asked.
        config_home = os.environ["XDG_CONFIG_HOME"]
        home = os.environ["HOME"]
        settings_folder = os.path.join(config_home, "saldomon")
        state_folder = os.path.join(home, ".local", "state", "saldomon")
        d.check(not os.environ.get("XDG_STATE_HOME"), "the state folder is the XDG default here")
        update_root = os.path.join(ws.dir, "updates")
        os.makedirs(os.path.join(update_root, "files", "soft", "my", "Saldomon"))
        portal = d.PortalProcess(os.path.join(ws.dir, "portal"), plain_root=update_root)
        os.makedirs(settings_folder, mode=0o700)
        lines = ["[Подключение]", "АдресПортала=" + portal.base_url, "ДоверенныеСертификаты=" + portal.ca_path,
                 "АдресОбновлений=" + portal.update_url,
                 "[Настройки]", "Логин=demo", "Пароль=" + PASSWORD_HEX, "АвтоОбновление=1"]
        with open(os.path.join(settings_folder, "settings.ini"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))

        command = exec_command(DESKTOP_ENTRY)
        d.step("starting %s from the desktop entry" % command)
        program = d.Program(None, os.path.join(ws.dir, "cwd"), command=command,
                            extra_env={"LC_ALL": "", "LANG": "ru_RU.UTF-8"})
        program.start()
        window = d.wait_for("the main window", d.find_main_window)
        caption = d.window_name(window)
        d.check(caption.endswith(".  Версия " + args.version), "the caption carries the version: %r" % caption)
        wm_class = re.findall(r'"([^"]*)"', d.run("xprop", "-id", str(window), "WM_CLASS"))
        d.check(wm_class[-1:] == [entry_value(DESKTOP_ENTRY, "StartupWMClass")],
                "the window's class %s is the desktop entry's StartupWMClass" % wm_class)
        d.wait_for("the tray icon", d.tray_icon)
        d.wait_for("the balance in the status line", lambda: d.status_line() == STATUS_TEXT, timeout=40)
        d.check(d.balance_label() == LABEL_TEXT, "balance label shows %r" % d.balance_label())

        update_box = d.find("check box", "Автоматическое обновление программы")
        d.check(update_box is not None, "the auto-update box is there")
        states = update_box.getState()
        d.check(not states.contains(d.pyatspi.STATE_ENABLED) and not states.contains(d.pyatspi.STATE_CHECKED),
                "the auto-update box is unchecked and disabled")
        d.check("пакет" in (update_box.description or ""), "its hint: %r" % update_box.description)
        d.check(not [r for r in portal.requests() if r.get("plain") or "version" in r.get("path", "")],
                "no version file is asked for: %s" % portal.requests())

        # The help box says which mode the program chose, and where the settings and the log are.
        d.tray_click()
        d.wait_for("the window shown", lambda: d.is_viewable(window))
        d.settle(window)
        d.choose_from_window_menu(window, "help")

        def help_box():
            for box, labels in d.alerts():
                if any(label.startswith(HELP_FIRST) for label in labels):
                    return box, labels
            return None
        box, labels = d.wait_for("the help box", help_box)
        note = ("Режим: установленная программа (программа лежит в /usr)\n"
                "Файл настроек: %s/settings.ini\nЖурнал работы: %s/Saldomon.log" % (settings_folder, state_folder))
        d.check(note in labels, "the help box's note %r among %s" % (note, labels))
        d.press(d.find("push button", "OK", within=box))
        d.wait_for("the help box closed", lambda: help_box() is None)

        # The autostart box (its square, at the left of its place): the user's own list.
        left, top = d.WINDOW.place("autostartBox")[:2]
        d.click(window, left + 8, top + 8)
        entry = os.path.join(config_home, "autostart", "Saldomon.desktop")
        d.wait_for("the user's autostart entry", lambda: os.path.exists(entry))
        with open(entry, encoding="utf-8") as f:
            d.check('Exec="/usr/bin/saldomon"' in f.read(), "the entry starts the installed program")

        d.choose_from_tray_menu("exit")
        code = program.wait_exit()
        d.check(code == 0, "the program ended with status %s" % code)

        # 3. The user's files in the XDG folders, nothing under /usr.
        with open(os.path.join(settings_folder, "settings.ini"), "rb") as f:
            settings = f.read().decode("utf-8")
        d.check("Логин=demo" in settings and "demo123" not in settings and PASSWORD_HEX not in settings,
                "settings.ini keeps the login, and the password went to the secret store: %r" % settings)
        with open(os.path.join(state_folder, "Saldomon.log"), encoding="utf-8") as f:
            log = f.read()
        print("--- Saldomon.log ---\n" + log)
        log_lines = log.splitlines()
        d.check(all(re.match(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (info|warning|error): ", line) for line in log_lines),
                "every line starts with the local time and a level")
        d.check(("start: Saldomon %s, installed mode (the program lies under /usr)" % args.version) in log_lines[0],
                "the first line is the start: %r" % log_lines[0])
        d.check(any(line.endswith("info: balance check: 123.45 roubles") for line in log_lines),
                "the check's outcome is logged")
        d.check(log_lines[-1].endswith("info: stop"), "the last line is the stop: %r" % log_lines[-1])
        d.check("demo123" not in log and PASSWORD_HEX not in log, "the password never reaches the log")
        for folder in (settings_folder, state_folder):
            d.check(mode_of(folder) == 0o700, "%s is private to the user (%o)" % (folder, mode_of(folder)))
        d.check(not written_under("/usr", stamp) and not written_under("/etc", stamp),
                "nothing written under /usr or /etc while the program ran: %s"
                % (written_under("/usr", stamp) + written_under("/etc", stamp)))
        d.check(os.path.exists(machine_autostart) == machine_autostart_before, "the machine's autostart list untouched")

        # 4. Purged: the package is gone, the user's files stay.
        d.step("dpkg --purge " + PACKAGE)
        purge()
        d.check(not installed(), "the package is gone from dpkg's database")
        left = [path for path in package_files
                if os.path.lexists(path) and not os.path.isdir(path)]
        d.check(not left, "nothing of the package is left: %s" % left)
        d.check(not os.path.exists("/usr/share/doc/saldomon"), "its documentation folder is gone")
        for path in (os.path.join(settings_folder, "settings.ini"), os.path.join(state_folder, "Saldomon.log"), entry):
            d.check(os.path.exists(path), "the user's own %s stays" % path)
    except d.TestFailure:
        if program is not None:
            d.dump_diagnostics(program, ws)
        raise
    finally:
        if program is not None:
            program.stop()
        if portal is not None:
            portal.stop()
        if installed():
            purge()
        ws.cleanup()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--window", required=True, help="the package build's window.json")
    arguments = parser.parse_args()
    d.WINDOW = d.WindowDescription.load(arguments.window)
    sys.exit(d.main(test, arguments))
