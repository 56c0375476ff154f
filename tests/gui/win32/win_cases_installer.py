"""The installer (packaging/windows/saldomon.nsi) and the installed mode of Saldomon.exe.

  installer_lifecycle   in a fresh prefix: the previous version installed silently (the
                        files, the Start menu entry, every value of "Apps and features", no
                        machine-wide key); the installed program run (settings.ini in
                        %APPDATA%\\Saldomon and nothing beside it, the history and the log in
                        %LOCALAPPDATA%\\Saldomon, the user's run key, the self-update box
                        enabled); this version installed over it while it runs (it ends on
                        its own and writes its settings; the settings, history and password
                        stay); a silent uninstall (the user's data stays), then /PURGE
  installer_machine_wide
                        installed with /D= into a folder then mounted read-only: installed
                        mode, the self-update box off and disabled (skipped, loudly, where a
                        read-only bind mount cannot be made)
  autostart_machine_key_refused
                        folder mode with the machine's run key refusing the user (the test
                        switch): the box ends checked through the user's run key, no error box
  portable_read_only    a .portable file beside an unpacked program in a read-only folder:
                        folder mode, and the close says the settings cannot be written
"""

import contextlib
import os
import shutil
import subprocess
import sys

from win_harness import (FOLDER_MODE_LINE, IDOK, INSTALLED_MODE_LINE, LOGIN, PASSWORD, STATUS_TEXT, Program,
                         Wine, add_settings, check, check_equal, control_id, password_is, read_bytes, step,
                         store_password, wait_box, wait_docked, wait_for, wait_text, wait_visible)

RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
MACHINE_RUN_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Saldomon"
MACHINE_UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Saldomon"
DESCRIPTION = "Следит за балансом аккаунта Tivanet из области уведомлений"
# What a case that needs a read-only mount returns where none can be made (CTest's skip).
SKIPPED = 77


class Skipped(Exception):
    pass


# ---------------------------------------------------------------------------------------
# A prefix of the case's own, and a read-only folder

class FreshPrefix:
    """A new Wine prefix for one case, its server kept up while it runs, removed afterwards."""

    def __init__(self, args, folder):
        self.folder = folder
        self.wine_run = args.wine_run
        self.stop_server()  # one left by a run that was stopped halfway
        shutil.rmtree(folder, ignore_errors=True)
        step("a fresh Wine prefix in %s" % folder)
        detached = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        subprocess.run([args.wine_run, "--arch", args.arch, "--prefix", folder, "--prepare"], check=True,
                       timeout=300, **detached)
        # Its server stays up while the case runs, and Wine's services start once, detached
        # from every pipe of ours.
        subprocess.run([args.wine_run, "--prefix", folder, "--keep-server"], check=True, **detached)
        subprocess.run([args.wine_run, "--arch", args.arch, "--prefix", folder, "wineboot"], timeout=120,
                       **detached)
        self.wine = Wine(args, prefix=folder)

    def stop_server(self):
        if os.path.exists(os.path.join(self.folder, "system.reg")):
            subprocess.run([self.wine_run, "--prefix", self.folder, "--stop-server"], stderr=subprocess.DEVNULL,
                           timeout=60)

    def close(self):
        self.stop_server()
        shutil.rmtree(self.folder, ignore_errors=True)


@contextlib.contextmanager
def read_only(folder):
    """The folder mounted read-only over itself: even root may not write there (Wine checks
    files by their Unix rights, and the tests run as root)."""
    done = subprocess.run(["mount", "--bind", folder, folder], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise Skipped("mount --bind %s: %s" % (folder, done.stdout.decode("utf-8", "replace").strip()))
    try:
        done = subprocess.run(["mount", "-o", "remount,ro,bind", folder], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
        if done.returncode != 0:
            raise Skipped("mount -o remount,ro,bind %s: %s" % (folder, done.stdout.decode("utf-8", "replace").strip()))
        check(not os.access(folder, os.W_OK), "%s is still writable" % folder)
        yield
    finally:
        # Lazily: a program that failed the case may still hold the folder.
        subprocess.run(["umount", "--lazy", folder])


# ---------------------------------------------------------------------------------------
# The installed program's places

class Places:
    """Where the per-user installer and the installed program put things in a prefix."""

    def __init__(self, wine):
        profile = wine.profile_folder()
        self.user = os.path.basename(profile)
        self.programs = os.path.join(profile, "AppData", "Local", "Programs", "Saldomon")
        self.programs_windows = "C:\\users\\%s\\AppData\\Local\\Programs\\Saldomon" % self.user
        self.settings = os.path.join(profile, "AppData", "Roaming", "Saldomon")
        self.state = os.path.join(profile, "AppData", "Local", "Saldomon")
        self.shortcut = os.path.join(profile, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                                     "Saldomon.lnk")


def install(wine, installer, *options):
    step("%s %s" % (os.path.basename(installer), " ".join(options)))
    status, output = wine.run(installer, "/S", *options, timeout=120)
    check_equal(status, 0, "the installer's exit status (%s)" % output.strip())


def uninstall(wine, places, *options):
    """The uninstaller copies itself away and returns at once: its work is done when the
    program's folder is gone."""
    step("uninstall.exe /S %s" % " ".join(options))
    status, output = wine.run(os.path.join(places.programs, "uninstall.exe"), "/S", *options)
    check_equal(status, 0, "the uninstaller's exit status (%s)" % output.strip())
    wait_for("the program's folder removed", lambda: not os.path.exists(places.programs), timeout=60)


def check_installed_files(places, program_bytes):
    check_equal(sorted(os.listdir(places.programs)), ["Saldomon.exe", "installed.txt", "uninstall.exe"],
                "the program's folder")
    check(read_bytes(os.path.join(places.programs, "Saldomon.exe")) == program_bytes, "Saldomon.exe is not the built one")
    check_equal(read_bytes(os.path.join(places.programs, "installed.txt")), b"user\r\n", "the installer's marker")


def check_uninstall_entry(wine, places, version):
    values = wine.registry_values(UNINSTALL_KEY)
    check(values is not None, "no uninstall entry in %s" % UNINSTALL_KEY)
    exe = places.programs_windows + "\\Saldomon.exe"
    uninstaller = '"%s\\uninstall.exe"' % places.programs_windows
    expected = {"DisplayName": "Saldomon", "DisplayVersion": version, "Publisher": "The Saldomon developers",
                "DisplayIcon": exe + ",0", "InstallLocation": places.programs_windows,
                "UninstallString": uninstaller, "QuietUninstallString": uninstaller + " /S",
                "NoModify": "0x1", "NoRepair": "0x1"}
    for name, data in expected.items():
        check_equal(values.get(name), data, "the uninstall entry's " + name)
    size = int(values.get("EstimatedSize", "0"), 16)
    check(100 <= size <= 20000, "EstimatedSize %d KB" % size)


def check_no_machine_keys(wine):
    for key in (MACHINE_UNINSTALL_KEY, "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Saldomon"):
        check(wine.registry_values(key) is None, "a machine-wide key was written: " + key)
    check(wine.registry_value(MACHINE_RUN_KEY, "Saldomon") is None, "the machine's run key was written")


def check_shortcut(places):
    data = read_bytes(places.shortcut)
    check(data is not None, "no Start menu entry at " + places.shortcut)
    check(DESCRIPTION.encode("utf-16-le") in data, "the entry's comment is not the description")
    check((places.programs_windows + "\\Saldomon.exe").encode("utf-16-le") in data
          or (places.programs_windows + "\\Saldomon.exe").encode("ascii") in data, "the entry does not start the program")


def history_of(wine, places):
    """The history as the installed program's command line tells it (CSV)."""
    status, output = wine.run(os.path.join(places.programs, "Saldomon.exe"), "--history", errors=False)
    check_equal(status, 0, "Saldomon.exe --history's exit status")
    return output


def open_help_note(wine):
    wine.driver("menu", "window", "help")
    box = wait_box(wine, "the help box")
    wine.driver("answer", IDOK)
    wait_for("the help box closed", lambda: not wine.boxes())
    return box["text"]


# ---------------------------------------------------------------------------------------
# Cases

def case_installer_lifecycle(env):
    args, portal = env["args"], env["portal"]
    fresh = FreshPrefix(args, os.path.join(env["work_dir"], "prefix"))
    wine = fresh.wine
    program = None
    try:
        places = Places(wine)
        previous = read_bytes(args.previous_installer_program)
        current = read_bytes(args.installer_program)

        step("a silent per-user install of the previous version")
        install(wine, args.previous_installer)
        check_installed_files(places, previous)
        check_shortcut(places)
        check_uninstall_entry(wine, places, args.previous_version)
        check_no_machine_keys(wine)
        check(wine.registry_value(RUN_KEY, "Saldomon") is None, "the run key was written without /AUTOSTART")

        step("the installed program: settings in %APPDATA%, history and log in %LOCALAPPDATA%")
        program = Program(args, wine, places.programs, portal, installed=True, settings_folder=places.settings,
                          log_path=os.path.join(env["work_dir"], "installed-program.log"))
        add_settings(program, "Логин=%s\r\nПароль=64656D6F313233" % LOGIN)
        program.start()
        state = wait_docked(wine)
        check(state["controls"]["autoUpdateBox"]["enabled"], "the self-update box is disabled in a per-user install")
        wine.driver("menu", "tray", "checkBalance")
        wait_text(wine, "statusBar", STATUS_TEXT, "the balance in the status line")
        wait_for("history.db in %LOCALAPPDATA%\\Saldomon", lambda: os.path.exists(os.path.join(places.state, "history.db")))
        with open(os.path.join(places.state, "Saldomon.log"), "rb") as f:
            first = f.read().decode("utf-8").splitlines()[0]
        check(("installed mode (the installer's installed.txt beside the program, scope user); settings C:\\users\\%s"
               "\\AppData\\Roaming\\Saldomon\\settings.ini" % places.user) in first, "the log's first line: %r" % first)
        wine.driver("command", "show")
        wait_visible(wine, True, "the window shown")
        note = open_help_note(wine)
        check(note.split("\r\n\r\n", 1)[-1].startswith(INSTALLED_MODE_LINE), "the help box's note: %r" % note)
        check("AppData\\Roaming\\Saldomon\\settings.ini" in note and "AppData\\Local\\Saldomon\\Saldomon.log" in note,
              "the help box's note: %r" % note)
        wine.driver("click", control_id("autostartBox"))
        wait_for("the user's run key", lambda: wine.registry_value(RUN_KEY, "Saldomon"))
        check_equal(wine.registry_value(RUN_KEY, "Saldomon"), '"%s\\Saldomon.exe"' % places.programs_windows,
                    "the user's run value")
        check(wine.registry_value(MACHINE_RUN_KEY, "Saldomon") is None, "the machine's run key was written")
        check(not wine.boxes(), "a box came up: %s" % wine.boxes())

        step("this version installed over the running program")
        history_before = history_of(wine, places)
        check(history_before.count("\n") == 2, "the check in the history: %r" % history_before)
        install(wine, args.installer)
        check_equal(program.wait_exit(), 0, "the running program's exit status")
        check_installed_files(places, current)
        check_uninstall_entry(wine, places, args.version)
        settings = program.settings()
        check("Логин=demo\r\n" in settings and "Пароль" not in settings,
              "the running program's settings were written at its end: %r" % settings)
        check_equal(password_is(wine, PASSWORD), 0, "the password in Credential Manager")
        check_equal(history_of(wine, places), history_before, "the history after the upgrade")
        check_equal(wine.registry_value(RUN_KEY, "Saldomon"), '"%s\\Saldomon.exe"' % places.programs_windows,
                    "the user's run value after the upgrade")
        check_no_machine_keys(wine)
        check_equal(sorted(os.listdir(places.programs)), ["Saldomon.exe", "installed.txt", "uninstall.exe"],
                    "nothing of the program's own beside it")

        step("the new version starts")
        program.start()
        wait_docked(wine)
        wait_text(wine, "statusBar", STATUS_TEXT, "the balance in the status line", timeout=30)
        wine.driver("menu", "tray", "exit")
        check_equal(program.wait_exit(), 0, "exit status")

        step("a silent uninstall keeps the user's data")
        settings = program.settings()
        uninstall(wine, places)
        check(not os.path.exists(places.shortcut), "the Start menu entry stayed")
        check(wine.registry_values(UNINSTALL_KEY) is None, "the uninstall entry stayed")
        check(wine.registry_value(RUN_KEY, "Saldomon") is None, "the run value stayed")
        check_equal(program.settings(), settings, "settings.ini after the uninstall")
        check(os.path.exists(os.path.join(places.state, "history.db")), "the history went")
        check_equal(password_is(wine, PASSWORD), 0, "the password after the uninstall")

        step("installed again and uninstalled with /PURGE, a second account's password too")
        install(wine, args.installer, "/AUTOSTART")
        store_password(wine, args.store_password, "demo2", "demo456")
        check_equal(password_is(wine, "demo456", "Saldomon:demo2"), 0, "the second account's password")
        check_equal(wine.registry_value(RUN_KEY, "Saldomon"), '"%s\\Saldomon.exe"' % places.programs_windows,
                    "/AUTOSTART's run value")
        uninstall(wine, places, "/PURGE")
        # The purge comes after the program's folder has gone: its end awaited.
        wait_for("%APPDATA%\\Saldomon removed", lambda: not os.path.exists(places.settings), timeout=60)
        wait_for("%LOCALAPPDATA%\\Saldomon removed", lambda: not os.path.exists(places.state), timeout=60)
        wait_for("the passwords removed", lambda: password_is(wine, PASSWORD) == 3
                 and password_is(wine, "demo456", "Saldomon:demo2") == 3, timeout=60)
        check(wine.registry_value(RUN_KEY, "Saldomon") is None, "the run value stayed")
    finally:
        if program:
            program.stop()
        fresh.close()


def case_installer_machine_wide(env):
    args, portal, wine = env["args"], env["portal"], env["wine"]
    # (NSIS takes /D= unquoted, so no space in it.)
    folder = os.path.join(env["work_dir"], "machine-wide", "Saldomon")
    os.makedirs(folder)
    places = Places(wine)
    for leftover in (places.settings, places.state):
        shutil.rmtree(leftover, ignore_errors=True)
    install(wine, args.installer, "/D=" + wine.windows_path(folder))
    program = None
    try:
        program = Program(args, wine, folder, portal, installed=True, settings_folder=places.settings,
                          log_path=os.path.join(env["work_dir"], "machine-program.log"))
        with read_only(folder):
            step("the program in a folder closed to the user")
            program.start()
            state = wait_docked(wine)
            check(not state["controls"]["autoUpdateBox"]["enabled"], "the self-update box is enabled")
            check_equal(state["checked"]["autoUpdateBox"], False, "the self-update box's mark")
            wine.driver("command", "show")
            wait_visible(wine, True, "the window shown")
            note = open_help_note(wine)
            check(note.split("\r\n\r\n", 1)[-1].startswith(INSTALLED_MODE_LINE), "the help box's note: %r" % note)
            wine.driver("menu", "tray", "exit")
            check_equal(program.wait_exit(), 0, "exit status")
            check(os.path.exists(os.path.join(places.settings, "settings.ini")), "no settings.ini in %APPDATA%")
    finally:
        if program:
            program.stop()
        wine.run(os.path.join(folder, "uninstall.exe"), "/S", "/PURGE")
        wait_for("the machine-wide copy removed", lambda: not os.path.exists(os.path.join(folder, "Saldomon.exe")),
                 timeout=60)


def case_autostart_machine_key_refused(env):
    wine, program = env["wine"], env["program"]
    refused = {"SALDOMON_TEST_REFUSE_MACHINE_AUTOSTART": "1"}
    expected = '"%s\\Saldomon.exe"' % wine.windows_path(program.folder)
    wine.run("reg", "delete", RUN_KEY, "/v", "Saldomon", "/f")
    wine.run("reg", "delete", MACHINE_RUN_KEY, "/v", "Saldomon", "/f")
    try:
        program.start(refused)
        wait_docked(wine)
        wine.driver("command", "show")
        state = wait_visible(wine, True, "the window shown")
        check_equal(state["checked"]["autostartBox"], False, "the box at start")
        step("the box checked while the machine's run key refuses")
        wine.driver("click", control_id("autostartBox"))
        wait_for("the user's run key", lambda: wine.registry_value(RUN_KEY, "Saldomon"))
        check_equal(wine.registry_value(RUN_KEY, "Saldomon").lower(), expected.lower(), "the user's run value")
        check(wine.registry_value(MACHINE_RUN_KEY, "Saldomon") is None, "the machine's run key was written")
        check(not wine.boxes(), "an error box came up: %s" % wine.boxes())
        check_equal(wine.state()["checked"]["autostartBox"], True, "the box after the click")
        wine.driver("menu", "tray", "exit")
        check_equal(program.wait_exit(), 0, "exit status")

        step("the next start reads the user's run key")
        program.start(refused)
        state = wait_docked(wine)
        check_equal(state["checked"]["autostartBox"], True, "the box at the next start")
        wine.driver("command", "show")
        wait_visible(wine, True, "the window shown")
        wine.driver("click", control_id("autostartBox"))
        wait_for("the user's run value removed", lambda: wine.registry_value(RUN_KEY, "Saldomon") is None)
        check(not wine.boxes(), "an error box came up: %s" % wine.boxes())
        wine.driver("menu", "tray", "exit")
        check_equal(program.wait_exit(), 0, "exit status")
    finally:
        wine.run("reg", "delete", RUN_KEY, "/v", "Saldomon", "/f")


def case_portable_read_only(env):
    wine, program = env["wine"], env["program"]
    with open(os.path.join(program.folder, ".portable"), "wb"):
        pass
    add_settings(program, "Логин=%s" % LOGIN)
    with read_only(program.folder):
        program.start()
        wait_docked(wine)
        wine.driver("command", "show")
        wait_visible(wine, True, "the window shown")
        note = open_help_note(wine)
        check(note.split("\r\n\r\n", 1)[-1].startswith(FOLDER_MODE_LINE.replace(
            "в папку программы можно писать", "рядом с программой лежит файл .portable")),
            "the help box's note: %r" % note)
        check(wine.windows_path(program.folder) + "\\settings.ini" in note, "settings.ini beside the program: %r" % note)
        step("the close cannot write settings.ini: the program says so and keeps running")
        wine.driver("menu", "tray", "exit")
        box = wait_box(wine, "the error box")
        check("settings.ini" in box["text"], "the error box: %r" % box["text"])
        check(program.process.poll() is None, "the program ended without its settings")
        wine.driver("answer", IDOK)
        wait_for("the error box closed", lambda: not wine.boxes())
        check(program.process.poll() is None, "the program ended without its settings")

        if env["args"].installer:
            step("an install while this copy cannot end: reported, nothing put in place")
            target = os.path.join(env["work_dir"], "blocked-install")
            status, output = wine.run(env["args"].installer, "/S", "/D=" + wine.windows_path(target))
            check(status != 0, "the install went on over a program that did not end: %s" % output)
            check(not os.path.exists(os.path.join(target, "Saldomon.exe")), "a program was put in place")
            check(program.process.poll() is None, "the program ended without its settings")
            while wine.boxes():
                wine.driver("answer", IDOK)
        program.process.kill()
        program.process.wait(10)


def skippable(case):
    def run(env):
        try:
            case(env)
        except Skipped as reason:
            banner = "#" * 78
            print("\n%s\n###  SKIPPED: no read-only bind mount here: %s\n%s\n" % (banner, reason, banner),
                  file=sys.stderr, flush=True)
            raise SystemExit(SKIPPED)
    return run


CASES = {
    "installer_lifecycle": case_installer_lifecycle,
    "installer_machine_wide": skippable(case_installer_machine_wide),
    "autostart_machine_key_refused": case_autostart_machine_key_refused,
    "portable_read_only": skippable(case_portable_read_only),
}
