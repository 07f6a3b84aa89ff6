# shellcheck shell=bash
# Helpers for the tests and the benchmark of the bell: a private PulseAudio
# server with a null sink, a recording of that sink's monitor, and measurements
# of the recording with sox. Expects WORK to be set.

SOUND_RATE=44100  # the recording: mono, 16-bit, this many samples a second

# Starts pulseaudio as our own process (in user mode, root included) with its own
# runtime, state and home directories, a null sink and a socket of its own; sets
# PULSE_SERVER and the client's variables. Autospawn is off for every client.
start_pulse() {
  local dir=$WORK/pulse
  mkdir -p "$dir/home" "$dir/state"
  mkdir -m 700 "$dir/runtime"
  printf 'autospawn = no\n' >"$dir/client.conf"
  export PULSE_CLIENTCONFIG=$dir/client.conf PULSE_STATE_PATH=$dir/state
  export PULSE_RUNTIME_PATH=$dir/runtime PULSE_SERVER=unix:$dir/runtime/native
  XDG_RUNTIME_DIR=$dir/runtime HOME=$dir/home \
    pulseaudio -n --daemonize=no --system=no --use-pid-file=no --exit-idle-time=-1 \
    --disallow-exit --disable-shm=no --log-target=stderr \
    -L "module-null-sink sink_name=bell rate=$SOUND_RATE" \
    -L "module-native-protocol-unix socket=$dir/runtime/native auth-anonymous=1" \
    >"$dir/server.log" 2>&1 &
  PULSE_PID=$!
  local deadline=$((SECONDS + 20))
  until pactl info >/dev/null 2>&1; do
    if ! kill -0 "$PULSE_PID" 2>/dev/null || ((SECONDS >= deadline)); then
      echo "the private sound server did not start:" >&2
      cat "$dir/server.log" >&2
      return 1
    fi
    sleep 0.1
  done
  pactl set-default-sink bell >/dev/null
}

stop_pulse() {
  stop_recording
  if [ -n "${PULSE_PID:-}" ]; then
    kill "$PULSE_PID" 2>/dev/null
    wait "$PULSE_PID" 2>/dev/null
    PULSE_PID=
  fi
}

# No sound server at all: clients find nothing to connect to and start none.
no_pulse() {
  local dir=$WORK/nopulse
  mkdir -p "$dir"
  printf 'autospawn = no\n' >"$dir/client.conf"
  export PULSE_CLIENTCONFIG=$dir/client.conf PULSE_SERVER=unix:$dir/no-such-socket
}

# Records the null sink's monitor into $WORK/<name>.raw until stop_recording.
start_recording() {
  RECORDING=$WORK/$1.raw
  : >"$RECORDING"
  parec --device=bell.monitor --format=s16le --rate="$SOUND_RATE" --channels=1 \
    --latency-msec=5 --raw >"$RECORDING" 2>"$WORK/$1.parec.log" &
  RECORDER_PID=$!
  # Recording has begun once the first samples are in the file.
  local deadline=$((SECONDS + 10))
  until [ -s "$RECORDING" ]; do
    ((SECONDS < deadline)) || { echo "parec recorded nothing" >&2; return 1; }
    sleep 0.05
  done
}

stop_recording() {
  if [ -n "${RECORDER_PID:-}" ]; then
    kill "$RECORDER_PID" 2>/dev/null
    wait "$RECORDER_PID" 2>/dev/null
    RECORDER_PID=
  fi
}

# The number of samples recorded so far: a mark in the recording for "now".
recording_mark() { echo $(($(stat -c %s "$RECORDING") / 2)); }

# sox over part of the recording: from sample $1, $2 samples long, then the effects given.
sox_part() {
  local from=$1 length=$2
  shift 2
  sox -t raw -r "$SOUND_RATE" -e signed -b 16 -c 1 "$RECORDING" -n \
    trim "${from}s" "${length}s" "$@" 2>&1
}

# A figure of sox's stat over part of the recording ("Maximum amplitude", ...).
sound_stat() {
  local from=$1 length=$2 figure=$3
  sox_part "$from" "$length" stat | awk -F: -v f="$figure" '$1 ~ "^" f { gsub(/ /, "", $2); print $2 }'
}

# Samples from the mark to the first sample above the threshold (a fraction of
# full scale), within the given number of samples; nothing when there is none.
onset_after() {
  local mark=$1 within=$2 threshold=$3 left
  # silence drops everything before the first sample above the threshold.
  left=$(sox_part "$mark" "$within" silence 1 1s "$threshold" stat |
    awk -F: '$1 ~ /^Samples read/ { gsub(/ /, "", $2); print $2 }')
  [ -n "$left" ] && [ "$left" -gt 0 ] || return 0
  echo $((within - left))
}

# Samples to milliseconds, with one decimal.
samples_ms() { awk -v s="$1" -v r="$SOUND_RATE" 'BEGIN { printf "%.1f", s * 1000 / r }'; }
