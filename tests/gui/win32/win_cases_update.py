"""The self-update, from a signed newer build on the demo portal's plain server.

  self_update           auto-update on: the first check tick downloads the newer build
                        (Authenticode-signed by the configured publisher), moves the running
                        Saldomon.exe aside and puts the new one in its place; the next start
                        runs the new version and cleans up
  self_update_refuses_foreign_signature
                        the same with a build signed by another key: deleted, nothing installed
  release_update        scripts/release-files writes Saldomon.exe (signed) and version.txt of
                        the program as built; the program one version older installs it at
                        its first check tick and runs as the released version next time
"""

import hashlib
import os
import shutil
import subprocess
import time

from win_harness import (caption_of, check, check_equal, control_text, read_bytes, step,
                         wait_docked, wait_for)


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

def case_release_update(env):
    wine, program, portal, args = env["wine"], env["program"], env["portal"], env["args"]
    publisher = make_publisher(env["work_dir"], "publisher")
    step("scripts/release-files writes the Windows half of the release")
    installers = ["--installer", args.installer] if args.installer else []
    result = subprocess.run([os.path.join(args.source_dir, "scripts", "release-files"), "--version", args.version,
                             "--key", publisher[0], "--cert", publisher[1], "--windows", args.program]
                            + installers + [portal.plain_root], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    check(result.returncode == 0, "release-files: %s" % result.stdout.decode("utf-8", "replace"))
    folder = os.path.join(portal.plain_root, "files", "soft", "my", "Saldomon")
    released = read_bytes(os.path.join(folder, "Saldomon.exe"))
    check_equal(read_bytes(os.path.join(folder, "version.txt")),
                ("%s\r\n%d\r\n" % (args.version, len(released))).encode("ascii"),
                "version.txt: the version, CR LF, the exact size, CR LF")
    if args.installer:
        check_equal(sorted(os.listdir(folder)), ["Saldomon.exe", "version.txt"], "the update server's folder")
        name = os.path.basename(args.installer)
        beside = os.path.dirname(folder)
        signed = os.path.join(beside, name)
        verified = subprocess.run(["osslsigncode", "verify", "-CAfile", publisher[1], "-in", signed],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        check(verified.returncode == 0, "the released installer is not signed by the publisher: %s"
              % verified.stdout.decode("utf-8", "replace"))
        with open(os.path.join(beside, "SHA256SUMS"), "rb") as f:
            sums = f.read().decode("ascii")
        check_equal(sums, "%s  %s\n" % (hashlib.sha256(read_bytes(signed)).hexdigest(), name),
                    "SHA256SUMS beside the update server's folder")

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


CASES = {
    "self_update": case_self_update,
    "self_update_refuses_foreign_signature": case_self_update_refuses_foreign_signature,
    "release_update": case_release_update,
}
