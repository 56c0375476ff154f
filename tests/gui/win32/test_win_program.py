#!/usr/bin/python3
"""Saldomon.exe as a user meets it, under Wine in the X session of scripts/test-windows
(Xvfb, openbox, trayer), against the demo portal on this machine: runs one case of the
case files (win_cases_*.py) on the harness (win_harness.py).

    test_win_program.py CASE --program Saldomon.exe --driver ui_driver.exe --wine-run WINE_RUN
                        --arch win64 --prefix PREFIX --source-dir SOURCE --work-dir DIR ...

The program runs from a scratch folder with its own settings.ini (the portal at
https://localhost:PORT, its test CA trusted through "ДоверенныеСертификаты").
"""

import argparse
import json
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import win_cases_balance  # noqa: E402
import win_cases_history  # noqa: E402
import win_cases_installer  # noqa: E402
import win_cases_update  # noqa: E402
import win_cases_window  # noqa: E402
from win_harness import DemoPortal, Program, TestFailure, Wine, read_window_description, step  # noqa: E402

CASES = {}
for module in (win_cases_window, win_cases_balance, win_cases_update, win_cases_history, win_cases_installer):
    CASES.update(module.CASES)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ("--program", "--driver", "--next-program", "--next-version", "--previous-program",
                   "--previous-version", "--version", "--wine-run", "--arch", "--prefix", "--source-dir", "--work-dir"):
        parser.add_argument(option, required=True)
    parser.add_argument("--history-fill", help="tools/history-fill's program (Windows), for a prepared history")
    parser.add_argument("--installer", help="the installer of this build (installer cases)")
    parser.add_argument("--store-password", help="tools/store-password's program (an account's password stored)")
    parser.add_argument("--installer-program", help="the stripped program the installer holds")
    parser.add_argument("--previous-installer", help="the installer of the previous version")
    parser.add_argument("--previous-installer-program", help="the stripped program that one holds")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("test_win_program: needs the X session of scripts/test-windows (no DISPLAY)", file=sys.stderr)
        return 1

    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    wine = Wine(args)
    read_window_description(wine)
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
