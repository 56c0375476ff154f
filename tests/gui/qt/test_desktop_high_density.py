#!/usr/bin/python3
"""The window on a high-density screen (run under tests/support/with-session desktop).

The program runs three times: at scale 1, with QT_SCALE_FACTOR=2, and with the X resource
Xft.dpi 192 (how desktops set scale 2). Each time the docked window is shown from the tray
and its client area and the tray icon are photographed into the output folder
(window-scale1.png, window-qt-scale2.png, window-xft-dpi192.png, tray-*.png). At scale 2
the window has exactly twice the pixels each way, and shrunk back to half it looks like the
window at scale 1 (the layout keeps its proportions; pictures and text drawn anew, not
blown up, differ only in their finest detail).
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import saldomon_desktop as d  # noqa: E402

# Root mean square difference, 0..1, between the scale-2 window shrunk to half and the
# scale-1 window: text hinted for its own size differs a little; another layout or a missing
# picture differs a lot.
MAX_DIFFERENCE = 0.08


def set_xft_dpi(dpi):
    if dpi:
        d.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", "Xft.dpi:\t%d\n" % dpi)
    else:
        subprocess.run(["xprop", "-root", "-remove", "RESOURCE_MANAGER"], check=False)


def photograph(args, ws, name, env):
    """Starts the program, shows its window from the tray and photographs the client area
    and the tray icon; returns the client area's size."""
    program = d.Program(args.program, os.path.join(ws.dir, name), extra_env=env)
    try:
        d.write_settings(program.folder, "https://127.0.0.1:1", "", "ivanov")
        program.start()
        window = d.wait_for("the main window", d.find_main_window)
        d.wait_for("the start-up placement", lambda: d.tray_icon() and not d.is_viewable(window))
        d.tray_click()
        d.wait_for("the window shown", lambda: d.is_viewable(window))
        d.settle(window)
        d.move_mouse_away()
        x, y, w, h = d.client_geometry(window)
        shot = d.screenshot(os.path.join(ws.output, "window-%s.png" % name), (x, y, w, h))
        ix, iy, iw, ih = d.client_geometry(d.tray_icon())
        icon = d.screenshot(os.path.join(ws.output, "tray-%s.png" % name), (ix, iy, iw, ih))
        print("screenshots:", shot, icon, "window %dx%d, tray icon %dx%d" % (w, h, iw, ih))
        d.choose_from_tray_menu("exit")
        d.check(program.wait_exit() == 0, "the program ends normally")
        return (w, h), shot
    except d.TestFailure:
        d.dump_diagnostics(program, ws)
        raise
    finally:
        program.stop()


def difference(small, large):
    """RMSE (0..1) between small and large shrunk to small's size."""
    half = large + ".half.png"
    d.run("/usr/bin/convert", large, "-resize", "50%", half)
    result = subprocess.run(["/usr/bin/compare", "-metric", "RMSE", small, half, "null:"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    os.remove(half)
    # "1234.5 (0.0188)" on standard error; exit status 1 just means "they differ".
    return float(result.stderr.split("(")[1].split(")")[0])


def test(args):
    ws = d.Workspace(args.output)
    base = {"LC_ALL": "", "LANG": "ru_RU.UTF-8", "QT_SCALE_FACTOR": "1"}
    try:
        size1, shot1 = photograph(args, ws, "scale1", base)
        size2, shot2 = photograph(args, ws, "qt-scale2", dict(base, QT_SCALE_FACTOR="2"))
        set_xft_dpi(192)
        try:
            env = dict(base)
            del env["QT_SCALE_FACTOR"]
            size3, shot3 = photograph(args, ws, "xft-dpi192", env)
        finally:
            set_xft_dpi(None)
        for name, size, shot in (("QT_SCALE_FACTOR=2", size2, shot2), ("Xft.dpi 192", size3, shot3)):
            d.check(size == (size1[0] * 2, size1[1] * 2), "%s: window %s, twice %s expected" % (name, size, size1))
            rmse = difference(shot1, shot)
            d.step("%s: difference to scale 1 at half size %.4f" % (name, rmse))
            d.check(rmse < MAX_DIFFERENCE, "%s: the window at half size differs from scale 1 by %.4f" % (name, rmse))
    finally:
        ws.cleanup()


if __name__ == "__main__":
    d.run_test(test)
