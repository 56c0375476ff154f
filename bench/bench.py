#!/usr/bin/python3
"""Benchmarks of the real program against the demo portal (run by bench/run inside a
private X session). Prints, all measured in this one run:

1. time from exec to the window shown (mapped by the window manager), several starts;
2. resident memory and context switches over 30 s of hidden idle (all threads);
3. CPU and wall time of one balance check with a login (three form POSTs over TLS), next
   to the curl command line doing the same three requests with a cookie jar, as ratios;
4. private memory of the docked program after a notice (the low-balance notice of its first
   check): Private_Clean + Private_Dirty of /proc/PID/smaps_rollup.

The program's CPU time comes from /proc/PID/task/*/sched (nanosecond sums) or, where the
kernel does not offer it, from /proc/PID/task/*/stat clock ticks. Accessibility is off for
the program, as on a user's desktop without a screen reader.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "gui", "qt"))
import saldomon_desktop as d  # noqa: E402

PASSWORD_HEX = "64656D6F313233"  # "demo123" in the settings file's legacy form
IDLE_SECONDS = 30
RSS_TARGET_KB = 40 * 1024
PRIVATE_AFTER_NOTICE_TARGET_KB = 8 * 1024
NOTICE_SECONDS = 10  # how long a notice stays up


def program_env():
    env = {"LANG": "ru_RU.UTF-8", "LC_ALL": ""}
    return env


def cpu_seconds(pid):
    """CPU time of every thread of the process so far, in seconds."""
    total_ms = 0.0
    precise = True
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/sched" % (pid, tid)) as f:
                for line in f:
                    if line.startswith("se.sum_exec_runtime"):
                        total_ms += float(line.split(":")[1])
                        break
                else:
                    precise = False
        except OSError:
            precise = False
    if precise:
        return total_ms / 1000.0
    ticks = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks += int(fields[11]) + int(fields[12])
    return ticks / os.sysconf("SC_CLK_TCK")


def context_switches(pid):
    """{thread id: (name, voluntary, involuntary)} for every thread."""
    threads = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        name, voluntary, involuntary = "?", 0, 0
        try:
            with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                for line in f:
                    if line.startswith("Name:"):
                        name = line.split(":", 1)[1].strip()
                    elif line.startswith("voluntary_ctxt_switches"):
                        voluntary = int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches"):
                        involuntary = int(line.split()[1])
        except OSError:
            continue
        threads[tid] = (name, voluntary, involuntary)
    return threads


def switch_delta(before, after):
    """Switches of the threads alive at both ends, and the threads that began or ended
    between them (each of those woke at least once)."""
    voluntary = sum(after[t][1] - before[t][1] for t in before if t in after)
    involuntary = sum(after[t][2] - before[t][2] for t in before if t in after)
    ended = [before[t][0] for t in before if t not in after]
    began = [after[t][0] for t in after if t not in before]
    return voluntary, involuntary, ended, began


def memory_kb(pid):
    values = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM", "RssAnon", "RssFile", "RssShmem"):
                values[key] = int(rest.split()[0])
    return values


def private_kb(pid):
    """Private_Clean + Private_Dirty of the whole process, in kB."""
    total = 0
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("Private_Clean", "Private_Dirty"):
                total += int(rest.split()[0])
    return total


class TimedPortal(d.DemoPortal):
    """The demo portal with a reader thread that stamps every logged request."""

    def __init__(self, source_dir, work_dir):
        super().__init__(source_dir, work_dir)
        os.set_blocking(self.process.stdout.fileno(), True)
        self.stamped = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            if line.startswith("{"):
                with self.lock:
                    self.stamped.append((time.monotonic(), line))

    def count(self):
        with self.lock:
            return len(self.stamped)


def make_program(executable, folder, portal, with_login, warning_threshold=None):
    program = d.Program(executable, folder, extra_env=program_env())
    lines = ["[Подключение]", "АдресПортала=" + portal.base_url, "ДоверенныеСертификаты=" + portal.ca_path,
             "АдресОбновлений=http://127.0.0.1:9", "[Настройки]",
             "Логин=" + ("demo" if with_login else ""),
             "Пароль=" + (PASSWORD_HEX if with_login else ""),
             "АвтоОбновление=0", "ПериодПроверкиБаланса=3600"]
    if warning_threshold is not None:
        lines.append("ПорогПредупреждения=%d" % warning_threshold)
    with open(os.path.join(folder, "settings.ini"), "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("utf-8"))
    return program


def start_to_window(executable, work, portal, runs):
    """Seconds from exec to the window mapped, watched through the window manager's
    client list (an event, not a poll)."""
    times = []
    for index in range(runs):
        program = make_program(executable, os.path.join(work, "start%d" % index), portal, False)
        spy = subprocess.Popen(["xprop", "-root", "-spy", "_NET_CLIENT_LIST"], stdout=subprocess.PIPE, text=True)
        first = spy.stdout.readline()  # the list as it stands
        assert first
        begin = time.monotonic()
        program.start()
        try:
            while True:
                line = spy.stdout.readline()
                stamp = time.monotonic()
                window = d.find_main_window()
                if window and d.is_viewable(window):
                    times.append(stamp - begin)
                    break
                if not line:
                    raise d.TestFailure("the client list ended before the window showed")
        finally:
            spy.kill()
            spy.wait()
            program.stop()
    return times


def wait_quiet(pid, quiet_seconds=0.5, timeout=30.0, poll=0.002):
    """Waits until the process's CPU time has not grown for quiet_seconds. Returns the
    moment of the last growth and the CPU time then."""
    last_value = cpu_seconds(pid)
    last_change = time.monotonic()
    deadline = last_change + timeout
    while time.monotonic() < deadline:
        time.sleep(poll)
        value = cpu_seconds(pid)
        now = time.monotonic()
        if value != last_value:
            last_value, last_change = value, now
        elif now - last_change >= quiet_seconds:
            return last_change, last_value
    raise d.TestFailure("the program never went quiet")


def wait_first_growth(pid, timeout=20.0, poll=0.002):
    """Waits for the process to use CPU again; returns the moment just before and the CPU
    time before it."""
    base = cpu_seconds(pid)
    deadline = time.monotonic() + timeout
    before = time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(poll)
        value = cpu_seconds(pid)
        if value != base:
            return before, base
        before = time.monotonic()
    raise d.TestFailure("the check timer never fired")


def program_check(executable, work, portal, index):
    """One start with a login: after the start-up placement the program is idle until its
    check timer's first tick (5 s after start), which logs in and reads the page. Returns
    (cpu seconds, wall seconds, requests, the running Program)."""
    program = make_program(executable, os.path.join(work, "check%d" % index), portal, True)
    requests_before = portal.count()
    program.start()
    pid = program.process.pid
    window = d.wait_for("the main window", d.find_main_window)
    d.wait_for("the start-up placement", lambda: d.tray_icon() and not d.is_viewable(window))
    wait_quiet(pid)
    d.check(portal.count() == requests_before, "no request before the check timer's tick")
    start, cpu_before = wait_first_growth(pid)
    end, cpu_after = wait_quiet(pid)
    requests = portal.count() - requests_before
    return cpu_after - cpu_before, end - start, requests, program


def after_notice(executable, work, portal):
    """One start with a login and a warning threshold above the demo balance: its first check
    raises the low-balance notice. Returns the private memory (kB) once the notice is gone
    and the docked program is quiet."""
    program = make_program(executable, os.path.join(work, "notice"), portal, True, warning_threshold=999)
    requests_before = portal.count()
    program.start()
    try:
        pid = program.process.pid
        window = d.wait_for("the main window", d.find_main_window)
        d.wait_for("the start-up placement", lambda: d.tray_icon() and not d.is_viewable(window))
        d.wait_for("the first check", lambda: portal.count() >= requests_before + 3, timeout=30)
        time.sleep(NOTICE_SECONDS + 5)  # the notice gone, and what it took given back
        wait_quiet(pid)
        return private_kb(pid)
    finally:
        program.stop()


def curl_check(portal, work, index):
    """The same three form POSTs as a check with a login: login, empty form, page."""
    jar = os.path.join(work, "curl-jar-%d" % index)
    url = portal.base_url + "/main.html"
    common = ["--silent", "--show-error", "--fail", "--http1.0", "--tlsv1.2", "--tls-max", "1.2",
              "--cacert", portal.ca_path, "-b", jar, "-c", jar, "-o", "/dev/null",
              "-A", "Mozilla/5.0 Firefox/59.0"]
    command = (["curl"] + common + ["--data", "Lang=2&oper_user=demo&passwd=demo123", url]
               + ["--next"] + common + ["--data", "", url]
               + ["--next"] + common + ["--data", "", url])
    begin = time.monotonic()
    process = subprocess.Popen(command)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - begin
    process.returncode = os.waitstatus_to_exitcode(status)
    d.check(process.returncode == 0, "curl failed with %s" % process.returncode)
    return usage.ru_utime + usage.ru_stime, wall, command


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--checks", type=int, default=3)
    parser.add_argument("--idle-seconds", type=int, default=IDLE_SECONDS)
    args = parser.parse_args()
    os.environ.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)

    work = tempfile.mkdtemp(prefix="saldomon-bench-")
    portal = TimedPortal(args.source_dir, work)
    programs = []
    results = []
    try:
        print("Saldomon benchmarks (demo portal on 127.0.0.1:%d)" % portal.port)
        times = start_to_window(args.program, work, portal, args.starts)
        print("\n1. Exec to window shown, %d starts: median %.0f ms (min %.0f, max %.0f)"
              % (len(times), statistics.median(times) * 1000, min(times) * 1000, max(times) * 1000))

        checks = []
        for index in range(args.checks):
            cpu, wall, requests, program = program_check(args.program, work, portal, index)
            d.check(requests == 3, "a check with a login sends three POSTs (saw %d)" % requests)
            checks.append((cpu, wall))
            # One program per session: each check's program ends before the next starts;
            # the last one is kept for the idle measurement.
            if index == args.checks - 1:
                programs.append(program)
            else:
                program.stop()

        # 2. Hidden idle, after its first check: nothing is due for an hour.
        # The user has looked at the window once (shown through the tray icon, cursor blinking
        # in the PIN field, then hidden again): nothing of that may keep running.
        idle = programs[0]
        pid = idle.process.pid
        window = d.find_main_window()
        d.tray_click()
        d.wait_for("the window shown", lambda: d.is_viewable(window))
        time.sleep(1.0)
        d.tray_click()
        d.wait_for("the window hidden", lambda: not d.is_viewable(window))
        wait_quiet(pid)
        switches_before = context_switches(pid)
        cpu_before = cpu_seconds(pid)
        time.sleep(args.idle_seconds)
        switches_after = context_switches(pid)
        cpu_after = cpu_seconds(pid)
        memory = memory_kb(pid)
        private = private_kb(pid)
        voluntary, involuntary, ended, began = switch_delta(switches_before, switches_after)
        print("\n2. Hidden idle for %d s (after its first check and one showing; threads: %s):"
              % (args.idle_seconds, ", ".join(sorted(t[0] for t in switches_after.values()))))
        print("   context switches: %d voluntary, %d involuntary; threads ended %s, begun %s; CPU %.3f ms"
              % (voluntary, involuntary, ended or "none", began or "none", (cpu_after - cpu_before) * 1000))
        print("   resident memory: %.1f MB (peak %.1f MB; anonymous %.1f MB, file-backed %.1f MB)"
              % (memory["VmRSS"] / 1024, memory["VmHWM"] / 1024, memory.get("RssAnon", 0) / 1024,
                 memory.get("RssFile", 0) / 1024))
        print("   private memory (Private_Clean + Private_Dirty): %.1f MB" % (private / 1024))
        results.append(("no wake-up while hidden and idle", voluntary + involuntary == 0 and not ended and not began))
        results.append(("resident memory under 40 MB", memory["VmRSS"] < RSS_TARGET_KB))

        curls = []
        command = None
        for index in range(args.checks):
            cpu, wall, command = curl_check(portal, work, index)
            curls.append((cpu, wall))
        program_cpu = statistics.median(c for c, _ in checks)
        program_wall = statistics.median(w for _, w in checks)
        curl_cpu = statistics.median(c for c, _ in curls)
        curl_wall = statistics.median(w for _, w in curls)
        print("\n3. One balance check with a login (three form POSTs over TLS 1.2), median of %d:"
              % args.checks)
        print("   Saldomon: CPU %.1f ms, wall %.1f ms  (each: %s)"
              % (program_cpu * 1000, program_wall * 1000,
                 ", ".join("%.1f/%.1f" % (c * 1000, w * 1000) for c, w in checks)))
        print("   curl:     CPU %.1f ms, wall %.1f ms  (each: %s)"
              % (curl_cpu * 1000, curl_wall * 1000,
                 ", ".join("%.1f/%.1f" % (c * 1000, w * 1000) for c, w in curls)))
        print("   ratio Saldomon/curl: CPU %.2f, wall %.2f" % (program_cpu / curl_cpu, program_wall / curl_wall))
        shown = " ".join("'%s'" % part if (" " in part or "&" in part or not part) else part
                         for part in command)
        shown = shown.replace(portal.ca_path, "CA.pem").replace(os.path.join(work, "curl-jar-%d" % (args.checks - 1)), "JAR")
        print("   curl command: " + shown)
        print("   (Saldomon's wall time runs from the tick's first CPU use to the last; curl's from")
        print("    exec to exit, its process start and its reading of the CA file included)")
        results.append(("a check costs no more CPU than curl's", program_cpu <= curl_cpu))

        for program in programs:
            program.stop()  # one program per session
        programs.clear()
        private = after_notice(args.program, work, portal)
        print("\n4. Docked after a notice (the low-balance notice of the first check, %d s later):" % NOTICE_SECONDS)
        print("   private memory (Private_Clean + Private_Dirty): %.1f MB" % (private / 1024))
        results.append(("private memory after a notice under 8 MB", private < PRIVATE_AFTER_NOTICE_TARGET_KB))

        print("\nTargets:")
        for name, ok in results:
            print("   %-40s %s" % (name, "met" if ok else "NOT MET"))
    finally:
        for program in programs:
            program.stop()
        portal.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
