# shellcheck shell=bash
# Shell helpers the project's scripts and tests share (sourced, not run): the sessions the
# real program and the Windows program run in (a private home and D-Bus session, the
# keyring, an X session with a window manager and a tray host, the accessibility bus, a
# Wayland session without X, desktop services of the tests' own), the demo portal started
# and waited for, and Wine's server of a prefix ended or kept up (through wine-run beside
# this file, the one place that knows Wine's programs).
# tests/support/with-session is these helpers put together for one command; the scripts
# (scripts/demo, scripts/demo-windows, scripts/test-windows, scripts/test) call them too.
#
# Every process started here is recorded in started_pids; session_end ends them (last
# started first), by process id, waits until each is gone and removes the session's
# temporary folder (unless KEEP_SESSION_DIR is set). The caller's EXIT trap runs it.

started_pids=()
session_dir=
session_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
wine_run="$session_root/scripts/lib/wine-run"

# session_folder: the session's temporary folder (made at the first call), in session_dir.
session_folder() {
  [ -n "$session_dir" ] || session_dir=$(mktemp -d /tmp/saldomon-session.XXXXXX)
}

# session_stop_pid PID: ends one process (TERM, then KILL after 10 s) and waits until it is
# gone, also when it is not a child of this shell (a daemon that forked).
session_stop_pid() {
  local pid=$1 _
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    # A zombie of ours is gone once waited for; one of another parent counts as gone.
    [ "$(ps -o stat= -p "$pid" 2>/dev/null | cut -c1)" = Z ] && break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
}

# session_end: ends every process started through these helpers, last started first, and
# removes the session's temporary folder.
session_end() {
  local i
  for ((i = ${#started_pids[@]} - 1; i >= 0; i--)); do
    session_stop_pid "${started_pids[$i]}"
  done
  started_pids=()
  if [ -n "$session_dir" ] && [ -z "${KEEP_SESSION_DIR:-}" ]; then
    rm -rf "$session_dir"
  fi
  session_dir=
}

# session_wait WHAT SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; returns
# 1 with a message on standard error when it did not within SECONDS.
session_wait() {
  local what=$1 seconds=$2 _
  shift 2
  for _ in $(seq $((seconds * 10))); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "session: $what did not come within $seconds s" >&2
  return 1
}

# session_private_home: HOME and the XDG folders in the session's folder (home, run with
# mode 0700, data, config, cache), nothing of the user's own desktop inherited: no session
# bus, no display. Exports SESSION_DIR.
session_private_home() {
  session_folder
  local t=$session_dir
  mkdir -p "$t/home" "$t/run" "$t/data" "$t/config" "$t/cache"
  chmod 700 "$t/run"
  export SESSION_DIR=$t HOME=$t/home XDG_RUNTIME_DIR=$t/run XDG_DATA_HOME=$t/data \
         XDG_CONFIG_HOME=$t/config XDG_CACHE_HOME=$t/cache
  unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM || true
}

# session_start_bus: a private D-Bus session bus; exports DBUS_SESSION_BUS_ADDRESS. The
# services it starts on demand (the accessibility bus) end with it.
session_start_bus() {
  session_folder
  local out
  out=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>>"$session_dir/dbus.log") \
    || { echo "session: the session bus did not start" >&2; return 1; }
  export DBUS_SESSION_BUS_ADDRESS=${out%%$'\n'*}
  started_pids+=("${out##*$'\n'}")
}

session_bus_has() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# session_start_keyring: gnome-keyring's Secret Service on the session bus with an unlocked
# "login" keyring (made in XDG_DATA_HOME at the first start). The daemon forks and its
# first process returns once it is set up; the daemon's process id comes from the bus (the
# owner of org.freedesktop.secrets), and the unlocked keyring is waited for all the same.
session_start_keyring() {
  session_folder
  printf pass | gnome-keyring-daemon --unlock --components=secrets >"$session_dir/keyring.log" 2>&1 || true
  session_wait "the keyring on the bus" 30 session_bus_has org.freedesktop.secrets || return 1
  local pid
  pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
          org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null \
        | sed -n 's/^ *uint32 //p')
  [ -n "$pid" ] && started_pids+=("$pid")
  session_wait "the unlocked login keyring" 30 session_keyring_unlocked
}

session_keyring_unlocked() {
  dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets/collection/login \
    org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Collection string:Locked 2>/dev/null \
    | grep -q 'boolean false'
}

# session_start_x [--size WxH] [--tray top|bottom|none]: Xvfb on a display it finds free
# (-displayfd), openbox, and a tray host (trayer, XEmbed): at the top right, 32 px high, as
# the Linux desktop tests expect it (the default); at the bottom right, 24 px high, as the
# Windows program's tests and demo expect it; or none, a desktop without a tray. Exports
# DISPLAY once the window manager (and the tray) are up.
session_start_x() {
  local size=1280x800 tray=top
  while [ $# -gt 0 ]; do
    case $1 in
      --size) size=$2; shift 2 ;;
      --tray) tray=$2; shift 2 ;;
      *) echo "session_start_x: unknown option $1" >&2; return 2 ;;
    esac
  done
  session_folder
  local fifo="$session_dir/displayfd" display_number
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" >"$session_dir/xvfb.log" 2>&1 &
  started_pids+=($!)
  read -r -t 30 display_number <"$fifo" \
    || { echo "session: Xvfb did not start" >&2; cat "$session_dir/xvfb.log" >&2; return 1; }
  rm -f "$fifo"
  export DISPLAY=":$display_number"

  openbox --sm-disable >"$session_dir/openbox.log" 2>&1 &
  started_pids+=($!)
  session_wait "the window manager" 30 session_x_has_window_manager \
    || { cat "$session_dir/openbox.log" >&2; return 1; }

  case $tray in
    top)
      trayer --edge top --align right --widthtype request --height 32 --SetDockType true \
             --transparent false --tint 0x808080 >"$session_dir/trayer.log" 2>&1 & ;;
    bottom)
      trayer --edge bottom --align right --widthtype request --height 24 --transparent false \
             >"$session_dir/trayer.log" 2>&1 & ;;
    none) return 0 ;;
    *) echo "session_start_x: unknown tray place $tray" >&2; return 2 ;;
  esac
  started_pids+=($!)
  session_wait "the tray host's panel" 30 session_x_has_tray_panel \
    || { cat "$session_dir/trayer.log" >&2; return 1; }
}

session_x_has_window_manager() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

session_x_has_tray_panel() {
  xwininfo -root -tree 2>/dev/null | grep -q '("panel" "trayer")'
}

# session_start_accessibility: the accessibility bus (AT-SPI), so that the program's
# widgets can be read; the program is told to take part (QT_LINUX_ACCESSIBILITY_ALWAYS_ON).
session_start_accessibility() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 || true
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
}

# session_start_wayland [--size WxH]: a Wayland session without X: Weston with its headless
# back end (and its desktop shell: no tray, no task bar) on a socket in XDG_RUNTIME_DIR,
# drawing with pixman, weston-screenshooter allowed (--debug). Exports WAYLAND_DISPLAY and
# QT_QPA_PLATFORM=wayland and unsets DISPLAY: nothing can fall back to X.
session_start_wayland() {
  local size=1280x800
  [ "${1:-}" = --size ] && size=$2
  session_folder
  [ -n "${XDG_RUNTIME_DIR:-}" ] || { echo "session: Weston needs XDG_RUNTIME_DIR" >&2; return 1; }
  local socket=saldomon-wayland
  weston --backend=headless-backend.so --socket="$socket" --idle-time=0 \
    --width="${size%x*}" --height="${size#*x}" --use-pixman --debug \
    --log="$session_dir/weston.log" </dev/null >/dev/null 2>&1 &
  started_pids+=($!)
  session_wait "Weston's socket" 30 test -S "$XDG_RUNTIME_DIR/$socket" \
    || { cat "$session_dir/weston.log" >&2; return 1; }
  unset DISPLAY
  export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
}

# session_start_desktop_service KIND: a desktop service of the tests' own on the session bus
# (tests/gui/qt/desktop_services.py: "status-notifier", a StatusNotifierWatcher with its
# host as KDE Plasma or GNOME's AppIndicator extension offer; "notifications", a
# notification service that records every notice). Its events, one JSON line each, go to
# $SESSION_DIR/KIND.log; its process id to $SESSION_DIR/KIND.pid (a test may stop it: the
# panel going away).
session_start_desktop_service() {
  local kind=$1 log
  session_folder
  log="$session_dir/$kind.log"
  /usr/bin/python3 "$session_root/tests/gui/qt/desktop_services.py" "$kind" </dev/null >"$log" 2>&1 &
  started_pids+=($!)
  echo $! >"$session_dir/$kind.pid"
  session_wait "the $kind service" 30 grep -qx READY "$log" || { cat "$log" >&2; return 1; }
}

# start_demo_portal STATE_DIR LOG [OPTION...]: the demo portal of tools/demo-portal on
# loopback with the demo accounts, a fresh test CA in STATE_DIR (ca.pem) and a port the
# system chooses; OPTIONs go to demo_portal.py. Sets demo_portal_pid and demo_portal_port;
# returns 1 with the portal's log on standard error when it did not start within 20 s.
start_demo_portal() {
  local state_dir=$1 log=$2
  shift 2
  /usr/bin/python3 "$session_root/tools/demo-portal/demo_portal.py" \
    --accounts "$session_root/tools/demo-portal/demo-accounts.json" --state-dir "$state_dir" "$@" \
    >"$log" 2>&1 &
  demo_portal_pid=$!
  started_pids+=("$demo_portal_pid")
  demo_portal_port=
  local _
  for _ in $(seq 200); do
    demo_portal_port=$(sed -n 's/^READY \([0-9]*\)$/\1/p' "$log")
    [ -n "$demo_portal_port" ] && return 0
    kill -0 "$demo_portal_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the demo portal did not start:" >&2
  cat "$log" >&2
  return 1
}

# wine_server_stop PREFIX: ends the Wine server of PREFIX and waits (30 s at most) until it
# is gone, with every Wine process of the prefix.
wine_server_stop() {
  "$wine_run" --prefix "$1" --stop-server
}

# wine_server_keep PREFIX: a fresh server for PREFIX (one left from an earlier run is ended
# first) that stays up until wine_server_stop, so that the programs of a run share it.
wine_server_keep() {
  "$wine_run" --prefix "$1" --keep-server
}
