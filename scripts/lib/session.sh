# Shell helpers the project's scripts share (sourced, not run): the demo portal started and
# waited for, a private X session for Wine, Wine's server of a prefix ended or kept up.
# Every process started here is recorded in the array started_pids; stop_started ends them
# (the caller's EXIT trap runs it).

started_pids=()

# stop_started: ends every process started through these helpers, by process id.
stop_started() {
  local pid
  for pid in "${started_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  started_pids=()
}

# start_demo_portal STATE_DIR LOG [OPTION...]: the demo portal of tools/demo-portal on
# loopback with the demo accounts, a fresh test CA in STATE_DIR (ca.pem) and a port the
# system chooses; OPTIONs go to demo_portal.py. Sets demo_portal_pid and demo_portal_port;
# returns 1 with the portal's log on standard error when it did not start within 20 s.
start_demo_portal() {
  local state_dir=$1 log=$2 root
  shift 2
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  /usr/bin/python3 "$root/tools/demo-portal/demo_portal.py" \
    --accounts "$root/tools/demo-portal/demo-accounts.json" --state-dir "$state_dir" "$@" \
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

# start_x_session: Xvfb on the first free display from :90 (1280x1024), openbox and a tray
# host (trayer at the bottom right, 24 px high), as the Windows program's tests and demo
# expect them; exports DISPLAY. Returns 1 when Xvfb did not start within 10 s.
start_x_session() {
  local display=90 _
  while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
    display=$((display + 1))
  done
  Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  started_pids+=($!)
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.1
  done
  [ -e "/tmp/.X11-unix/X$display" ] || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$display"
  openbox --sm-disable >/dev/null 2>&1 &
  started_pids+=($!)
  trayer --edge bottom --align right --widthtype request --height 24 --transparent false >/dev/null 2>&1 &
  started_pids+=($!)
}

# wine_server_stop PREFIX: ends the Wine server of PREFIX and waits (30 s at most) until it
# is gone, with every Wine process of the prefix.
wine_server_stop() {
  WINEPREFIX=$1 /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  WINEPREFIX=$1 timeout 30 /usr/lib/wine/wineserver64 -w 2>/dev/null || true
}

# wine_server_keep PREFIX: a fresh server for PREFIX (one left from an earlier run is ended
# first) that stays up until wine_server_stop, so that the programs of a run share it.
wine_server_keep() {
  wine_server_stop "$1"
  WINEPREFIX=$1 /usr/lib/wine/wineserver64 -p </dev/null >/dev/null 2>&1
}
