"""The balance: a check from the tray menu, a card, a wake after a failure, and the command
line.

  check_shows_balance   "Проверить баланс" from the tray menu: label, status line and tray
                        hint; a grown balance raises the top-up balloon
  card_activation       a card activated: the window stays responsive during the portal's
                        apply time, the result box and the new balance
  wake_after_failure    a failed check, then the system's wake: checked again at once
  command_line          --balance, --json, --history, --version, --check and a refused login
"""

import json
import re
import subprocess

from win_harness import (HINT_TEXT, IDOK, LABEL_TEXT, LOCAL_TIME, LOGIN, LONGEST_WAIT_MS,
                         STATUS_TEXT, TIMEOUT, TITLE, add_settings, check, check_equal, control_id,
                         control_text, fill_history, login_and_check, step, wait_box, wait_docked,
                         wait_for, wait_text, wait_visible)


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

PREPARED_HISTORY = [(1741590900, 16460), (1741936500, 12345)]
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


CASES = {
    "check_shows_balance": case_check_shows_balance,
    "card_activation": case_card_activation,
    "wake_after_failure": case_wake_after_failure,
    "command_line": case_command_line,
}
