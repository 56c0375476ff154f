"""Several accounts in the real Saldomon.exe.

  two_accounts   "demo" and "demo2" (named "Дача"), both passwords in Credential Manager:
                 both checked, the tray hint with both balances, the combo box "Аккаунт"
                 switches the login field and the balance, the exit keeps both
"""

from win_harness import (LABEL_TEXT, LOGIN, PASSWORD, STATUS_TEXT, add_settings, check, check_equal,
                         control_id, control_text, password_is, step, store_password, wait_docked, wait_for,
                         wait_text)

SECOND, SECOND_PASSWORD, SECOND_NAME = "demo2", "demo456", "Дача"


def case_two_accounts(env):
    wine, program, portal, args = env["wine"], env["program"], env["portal"], env["args"]
    # The first account as the window keeps it (the legacy form moves into the store at
    # the exit); the second one's password straight into Credential Manager.
    add_settings(program, "Логин=%s\r\nПароль=64656D6F313233" % LOGIN)
    with open(program.settings_folder + "/settings.ini", "ab") as f:
        f.write(("[Аккаунт 2]\r\nЛогин=%s\r\nНазвание=%s\r\n" % (SECOND, SECOND_NAME)).encode("utf-8"))
    store_password(wine, args.store_password, SECOND, SECOND_PASSWORD)
    program.start()
    wait_docked(wine)

    step("both accounts checked at the first tick")
    wait_text(wine, "statusBar", STATUS_TEXT, "the first account's balance in the status line")
    wait_for("the tray hint with both balances",
             lambda: all(line in (control_text(wine.state(), "trayHintMirror") or "")
                         for line in ("demo: 123,45 р.", "Дача: 456,78 р.")))
    logins = {dict(r.get("fields", [])).get("oper_user") for r in portal.requests()}
    check({LOGIN, SECOND} <= logins, "both logins reached the portal: %s" % logins)
    state = wine.state()
    check_equal(state["controls"]["accountBox"].get("items"), [LOGIN, SECOND_NAME], "the combo box's list")
    check_equal(control_text(state, "accountBox"), LOGIN, "the chosen account")
    check_equal(control_text(state, "balanceLabel"), LABEL_TEXT, "the first account's balance")
    check(not state["controls"]["removeAccountButton"]["enabled"], "the first account cannot be removed")

    step("\"Дача\" chosen in the combo box")
    wine.driver("choose", control_id("accountBox"), "1")
    wait_text(wine, "loginEdit", SECOND, "the second account's login")
    state = wait_for("the second account's balance",
                     lambda: (lambda s: s if control_text(s, "balanceLabel") == "456 р. 78 к." else None)(wine.state()))
    check_equal(control_text(state, "statusBar"), "Баланс: 456,78 р.", "the chosen account's status line")
    check(state["controls"]["removeAccountButton"]["enabled"], "the second account can be removed")

    step("the exit keeps both accounts, their passwords in Credential Manager only")
    wine.driver("menu", "tray", "exit")
    check_equal(program.wait_exit(), 0, "exit status")
    settings = program.settings()
    check("[Аккаунт 2]" in settings and "Название=" + SECOND_NAME in settings, "the second account kept:\n" + settings)
    check(PASSWORD not in settings and SECOND_PASSWORD not in settings and "Пароль=" not in settings,
          "no password in settings.ini:\n" + settings)
    check_equal(password_is(wine, PASSWORD), 0, "the first account's password")
    check_equal(password_is(wine, SECOND_PASSWORD, "Saldomon:" + SECOND), 0, "the second account's password")


CASES = {"two_accounts": case_two_accounts}
