#!/usr/bin/python3
"""The command line of the real program (run under tests/support/with-session desktop).

Against a prepared history (written by history_fill at known times, Moscow time, Russian
regional settings): --balance, --balance --json and --history print exactly what they
should, --help and --version go to standard output, an unknown option gets the usage on
standard error with status 2, and a login without records gets "Баланс ещё не
проверялся." with status 1. Against the demo portal: --check with the legacy password of
settings.ini (left where it is), a refused login (status 1, the status line's failure
text), a --check while the window program runs in the same folder, and one after that
program moved the password into the secret store. No command opens a window, writes
settings.ini or prints the log on the standard streams; nothing needs the display.
"""

import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import saldomon_desktop as d  # noqa: E402

# 2025-03-10 07:15 and 2025-03-14 07:15 UTC: 164,60 then 123,45 (10,29 a day, 12 days left).
PREPARED = [(1741590900, 16460), (1741936500, 12345)]
BALANCE_LINE = "123,45 р. на 14.03.2025 10:15, хватит примерно на 12 дн.\n"
BALANCE_JSON = ('{"balance":"123.45","checked_at":"2025-03-14T10:15:00+03:00","days_left":12,'
                '"spending_per_day":"10.29"}\n')
HISTORY_CSV = ("time,balance,change\n"
               "2025-03-10T10:15:00+03:00,164.60,\n"
               "2025-03-14T10:15:00+03:00,123.45,-41.15\n")
CHECKED_LINE = re.compile(r"^123,45 р\. на \d\d\.\d\d\.\d{4} \d\d:\d\d(, хватит примерно на \d+ дн\.)?\n$")
REFUSED_TEXT = "Портал не принял логин или пароль.\n"


def program_windows():
    found = subprocess.run(["xdotool", "search", "--classname", "^Saldomon$"], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True).stdout.split()
    return set(found)


def command(program, *arguments, display=False):
    """The program's command in its folder: (status, standard output, standard error)."""
    env = dict(os.environ, TZ="Europe/Moscow", LC_ALL="ru_RU.UTF-8", LANG="ru_RU.UTF-8")
    if not display:
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
    before = program_windows()
    done = subprocess.run([program.path] + list(arguments), cwd=program.folder, env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)
    d.check(program_windows() <= before, "%s opened no window" % " ".join(arguments))
    out, err = done.stdout.decode("utf-8"), done.stderr.decode("utf-8")
    d.step("%s -> %d, stdout %r, stderr %r" % (" ".join(arguments), done.returncode, out, err))
    d.check("Saldomon warning" not in err and "Saldomon error" not in err and "Saldomon info" not in err,
            "no log line on standard error: %r" % err)
    return done.returncode, out, err


def settings_state(folder):
    path = os.path.join(folder, "settings.ini")
    info = os.stat(path)
    return d.read_settings(folder), info.st_mtime_ns, info.st_ino


def fill_history(history_fill, folder, login, checks):
    subprocess.run([history_fill, os.path.join(folder, "history.db"), login],
                   input="".join("%d %s\n" % check for check in checks), text=True, check=True)


def test(args):
    ws = d.Workspace(args.output)
    portal = d.DemoPortal(args.source_dir, ws.dir)
    prepared = d.Program(args.program, os.path.join(ws.dir, "prepared"))
    empty = d.Program(args.program, os.path.join(ws.dir, "empty"))
    refused = d.Program(args.program, os.path.join(ws.dir, "refused"))
    live = d.Program(args.program, os.path.join(ws.dir, "live"))
    try:
        # 1. A prepared history, no portal needed (port 1 answers nothing).
        d.write_settings(prepared.folder, "https://127.0.0.1:1", "", "demo")
        fill_history(args.history_fill, prepared.folder, "demo", PREPARED)
        fill_history(args.history_fill, prepared.folder, "petrov", [(1741936500, 50000)])
        before = settings_state(prepared.folder)
        d.check(command(prepared, "--balance") == (0, BALANCE_LINE, ""), "--balance")
        d.check(command(prepared, "--balance", "--json") == (0, BALANCE_JSON, ""), "--balance --json")
        d.check(command(prepared, "--json", "--balance", display=True) == (0, BALANCE_JSON, ""),
                "--json --balance with a display")
        d.check(command(prepared, "--history") == (0, HISTORY_CSV, ""), "--history")
        d.check(command(prepared, "--history", "--days", "1") == (0, "time,balance,change\n", ""),
                "--history --days 1: nothing seen in the last day")
        code, out, err = command(prepared, "--version")
        d.check(code == 0 and re.fullmatch(r"Saldomon \d+\.\d+\.\d+\.\d+\n", out) and err == "", "--version")
        code, out, err = command(prepared, "--help")
        d.check(code == 0 and "--balance" in out and "--history [--days N]" in out and err == "", "--help")
        code, out, err = command(prepared, "--bogus", display=True)
        d.check(code == 2 and out == "" and err.startswith("Saldomon: неизвестный параметр: --bogus\n"
                                                          "Использование: Saldomon"), "an unknown option")
        d.check(settings_state(prepared.folder) == before, "settings.ini untouched by the commands")

        d.write_settings(empty.folder, "https://127.0.0.1:1", "", "sidorov")
        d.check(command(empty, "--balance") == (1, "", "Баланс ещё не проверялся.\n"), "nothing recorded")
        d.check(not os.path.exists(os.path.join(empty.folder, "history.db")), "--balance made no history file")

        # 2. --check against the demo portal: a refused login, then the legacy password.
        d.write_settings(refused.folder, portal.base_url, portal.ca_path, "demo",
                         ["Пароль=" + "77726F6E67"])  # "wrong"
        d.check(command(refused, "--check") == (1, "", REFUSED_TEXT), "a refused login fails")
        d.check(command(refused, "--balance") == (1, "", "Баланс ещё не проверялся.\n"), "and records nothing")

        d.write_settings(live.folder, portal.base_url, portal.ca_path, "demo", ["Пароль=" + d.PASSWORD_HEX])
        before = settings_state(live.folder)
        code, out, err = command(live, "--check")
        d.check(code == 0 and CHECKED_LINE.match(out) and err == "", "--check with the legacy password")
        d.check(settings_state(live.folder) == before, "the legacy password stays where it was")
        portal.control("set-balance", login="demo", balance="100,00")
        code, out, err = command(live, "--check", "--json")
        answer = json.loads(out) if code == 0 else {}
        d.check(list(answer) == ["balance", "checked_at", "days_left", "spending_per_day"]
                and answer["balance"] == "100.00" and err == "", "--check --json")
        code, out, _ = command(live, "--history")
        d.check(code == 0 and re.fullmatch(r"time,balance,change\n\S+,123\.45,\n\S+,100\.00,-23\.45\n", out),
                "both checks recorded")

        # 3. While the window program runs in the same folder; then with the password it
        #    moved into the secret store at its exit.
        live.start()
        window = d.wait_for("the main window", d.find_main_window)
        d.wait_for("the start-up placement", lambda: d.tray_icon() and not d.is_viewable(window))
        code, out, err = command(live, "--check", display=True)
        d.check(code == 0 and out.startswith("100,00 р. на ") and err == "", "--check while the program runs")
        d.check(live.running(), "the window program runs on")
        d.choose_from_tray_menu("exit")
        d.check(live.wait_exit() == 0, "the window program ended")
        d.check("Пароль=" not in d.read_settings(live.folder), "the window program moved the password")
        portal.control("set-balance", login="demo", balance="90,00")
        code, out, err = command(live, "--check")
        d.check(code == 0 and out.startswith("90,00 р. на ") and err == "", "--check with the stored password")
    except d.TestFailure:
        d.dump_diagnostics(live, ws)
        raise
    finally:
        for program in (prepared, empty, refused, live):
            program.stop()
        portal.stop()
        ws.cleanup()


if __name__ == "__main__":
    d.run_test(test)
