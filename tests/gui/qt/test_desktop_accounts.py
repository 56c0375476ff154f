#!/usr/bin/python3
"""Two accounts in the real program in a real X session (run under tests/support/with-session
desktop), against the demo portal: "demo" (the first, its password in the file's legacy
form) and "demo2", named "Дача" (its password in the session's keyring, put there as the
program keeps it).

Both are checked, each in a session of its own: the tray hint holds both balances. The
combo box "Аккаунт" switches the login field and the balance to the chosen account, and a
card activated then tops up that account only.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import saldomon_desktop as d  # noqa: E402

FIRST, SECOND = "demo", "demo2"
HINT_LINES = ["demo: 123,45 р.", "Дача: 456,78 р."]
PIN = "1234567890123456"  # 100 roubles, once


def wait_label(text):
    d.wait_for("the balance label %r" % text, lambda: d.balance_label() == text, timeout=30)


def login_field_text(app):
    for node in d.descendants(app):
        if d._role(node) == "text" and d.text_of(node) in (FIRST, SECOND):
            return d.text_of(node)
    return None


def test(args):
    ws = d.Workspace(args.output)
    portal = d.DemoPortal(args.source_dir, ws.dir)
    program = d.Program(args.program, os.path.join(ws.dir, "program"),
                        extra_env={"LC_ALL": "", "LANG": "ru_RU.UTF-8"})
    try:
        d.write_settings(program.folder, portal.base_url, portal.ca_path, FIRST,
                         ["Пароль=" + d.PASSWORD_HEX, "[Аккаунт 2]", "Логин=" + SECOND, "Название=Дача"])
        stored = subprocess.run([args.store_password, SECOND], input=b"demo456\n", capture_output=True)
        d.check(stored.returncode == 0, "store_password: %s" % stored.stderr.decode(errors="replace"))
        program.start()
        window = d.wait_for("the main window", d.find_main_window)
        d.wait_for("the window docked", lambda: d.tray_icon() and not d.is_viewable(window))

        # 1. The first check (5 s after start) checks both, one after another.
        d.step("both accounts checked")
        d.wait_for("the first account's balance", lambda: d.status_line() == "Баланс: 123,45 р.", timeout=30)
        posts = lambda: [r for r in portal.requests() if r["method"] == "POST" and r["path"] == "/main.html"]
        d.wait_for("both logins", lambda: {dict(r["fields"]).get("oper_user") for r in posts()} >= {FIRST, SECOND},
                   timeout=30)
        icon = d.tray_icon()
        d.move_mouse_away()
        d.hover(icon, 10, 12)
        d.wait_for("the tray hint with both balances",
                   lambda: any(all(line in tip for line in HINT_LINES) for tip in d.tool_tips()), timeout=15)
        d.move_mouse_away()

        # 2. The combo box switches the window to "Дача".
        d.tray_click()
        d.wait_for("the window shown", lambda: d.is_viewable(window))
        app = d.wait_for("the program on the accessibility bus", d.application)
        d.check(d.balance_label() == "123 р. 45 к.", "the first account's balance: %r" % d.balance_label())
        d.check(login_field_text(app) == FIRST, "the first account's login")
        d.step("\"Дача\" chosen in the combo box")
        d.click(window, *d.centre_of("accountBox"))
        d.wait_for("the combo box's list", lambda: d.find("list item", "Дача"), timeout=10)
        d.keys("Down", "Return")
        wait_label("456 р. 78 к.")
        d.wait_for("the second account's login", lambda: login_field_text(app) == SECOND, timeout=10)
        d.check(d.status_line() == "Баланс: 456,78 р.", "the status line of the chosen: %r" % d.status_line())

        # 3. A card activated now tops up "Дача" only.
        d.step("a card for the chosen account")
        d.click(window, *d.centre_of("pinEdit"))
        d.type_text(PIN)
        d.click(window, *d.centre_of("activateCardButton"))
        box, labels, buttons = d.wait_for("the result box", lambda: d.message_box("Saldomon"), timeout=60)
        d.check(any("успешно активирована" in text for text in labels), "result box %r" % labels)
        d.press(d.find("push button", buttons[0], within=box))
        accounts = portal.control("state")["accounts"]
        d.check(accounts[SECOND]["balance"] == "556,78" and accounts[FIRST]["balance"] == "123,45",
                "the portal's balances: %s" % {k: v["balance"] for k, v in accounts.items()})
        wait_label("556 р. 78 к.")

        d.choose_from_tray_menu("exit")
        d.check(program.wait_exit() == 0, "exit status")
        settings = d.read_settings(program.folder)
        d.check("[Аккаунт 2]" in settings and "Название=Дача" in settings and "demo456" not in settings,
                "settings.ini keeps the second account, never its password:\n" + settings)
    except d.TestFailure:
        d.dump_diagnostics(program, ws)
        raise
    finally:
        program.stop()
        portal.stop()
        ws.cleanup()


if __name__ == "__main__":
    d.run_test(test)
