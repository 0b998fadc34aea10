#!/usr/bin/env bash
# By-hand fault injection: puts the terminal and its tools in front of a full
# disk, a read error part-way and a read-only base, and shows what the operator
# is told. Not part of the test suite: it needs root, mounts and gcc, and its
# output is for a person to read.
set -Eeuo pipefail

usage() {
    cat <<'EOF'
usage: scripts/fault-injection.sh CASE...

cases:
  full-disk   a 2 MiB tmpfs filled up: start-up, --create-base, --capture
              (needs root and permission to mount; skipped otherwise)
  read-error  an LD_PRELOAD shim makes reads fail with EIO: orvex-decode on a
              capture, the terminal on ot_klient.DB (needs gcc)
  read-only   ot_klient.DB made 0444, the terminal started as user nobody
              (as a non-root user: started as that user)
  whole-base  the restore, the conversion, the daily copy and orvex-base-copy
              killed (SIGKILL, scripts/faults/kill_shim.c) before and after
              every rename and every removal, then on a tmpfs running out of
              room at every stage (the full disk needs root; skipped otherwise)
  all         the four above

exit status: 0 every case ran (or was skipped with a reason),
             1 a case's expectation failed, 2 bad arguments or nothing built
EOF
}

ROOT=$(cd "$(dirname "$0")/.." && pwd)
TERMINAL=$ROOT/build/src/app/orvex-terminal
DECODE=$ROOT/build/tools/orvex-decode/orvex-decode
CREATE_BASE=$ROOT/build/tools/create-base/orvex-create-base
SHIM_SRC=$ROOT/scripts/faults/eio_shim.c

# The terminal keeps running until killed; this long is enough for its
# start-up checks and a few seconds of simulated reports.
RUN_SECONDS=4

# ---------------------------------------------------------------- arguments

if [[ $# -eq 0 ]]; then
    usage >&2
    exit 2
fi
CASES=()
for arg in "$@"; do
    case $arg in
        -h|--help) usage; exit 0 ;;
        full-disk|read-error|read-only|whole-base) CASES+=("$arg") ;;
        all) CASES+=(full-disk read-error read-only whole-base) ;;
        *) echo "fault-injection.sh: unknown case '$arg'" >&2; usage >&2; exit 2 ;;
    esac
done

for bin in "$TERMINAL" "$DECODE" "$CREATE_BASE"; do
    if [[ ! -x $bin ]]; then
        echo "fault-injection.sh: $bin is missing; build first: bash scripts/test.sh" >&2
        exit 2
    fi
done

# Headless; the terminal runs with --batch, so every message box goes to stderr where we can
# show it.
export QT_QPA_PLATFORM=offscreen

# ------------------------------------------------------------ cleaning up

# Everything lives under one temp folder; mounts are recorded so the trap can
# take them down before the folder is removed, whatever went wrong.
WORK=$(mktemp -d -t orvex-fault.XXXXXX)
# User nobody must be able to reach its case folder inside.
chmod 0755 "$WORK"
MOUNTS=()

cleanup() {
    local m
    for m in "${MOUNTS[@]}"; do
        umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
    done
    MOUNTS=()
    rm -rf --one-file-system "$WORK"
}
trap cleanup EXIT
trap 'echo "fault-injection.sh: unexpected failure at line $LINENO" >&2' ERR
trap 'exit 130' INT TERM

unmount() {
    local m=$1 x
    local -a rest=()
    umount "$m" || umount -l "$m"
    for x in "${MOUNTS[@]}"; do [[ $x == "$m" ]] || rest+=("$x"); done
    MOUNTS=("${rest[@]}")
}

# ------------------------------------------------------------- reporting

FINDINGS=0
LAST_RC=0
LAST_ERR=$WORK/last.stderr

header() { printf '\n==== %s ====\n' "$*"; }
step()   { printf '\n--- %s\n' "$*"; }
note()   { printf '    %s\n' "$*"; }
ok()     { printf '    ok: %s\n' "$*"; }
finding() {
    printf '    FINDING: %s\n' "$*"
    FINDINGS=1
}
skip()   { printf '    SKIPPED: %s\n' "$*"; }

# run DIR CMD...: runs CMD in DIR and shows what it said on stderr (where the
# message boxes go), how much it wrote on stdout and its exit status. Sets
# LAST_RC and leaves the stderr text in $LAST_ERR for the checks.
run() {
    local dir=$1; shift
    local out=$WORK/last.stdout
    printf '    $ (in %s) %s\n' "$dir" "$*"
    if (cd "$dir" && "$@") >"$out" 2>"$LAST_ERR"; then LAST_RC=0; else LAST_RC=$?; fi
    # Qt's offscreen platform says this on every start; it is noise here.
    sed -i '/This plugin does not support propagateSizeHints()/d' "$LAST_ERR"
    if [[ -s $LAST_ERR ]]; then
        sed 's/^/    | /' "$LAST_ERR"
    else
        note '| (nothing on stderr)'
    fi
    if [[ -s $out ]]; then
        note "($(wc -l <"$out") lines on stdout)"
    fi
    note "exit status: $LAST_RC"
}

said()   { grep -q -- "$1" "$LAST_ERR"; }

# The terminal only ends when timeout stops it (124); anything else means it
# gave up by itself, which none of these faults should make it do.
expect_still_running() {
    if [[ $LAST_RC -eq 124 ]]; then
        ok "kept running until stopped"
    elif [[ $LAST_RC -eq 1 ]]; then
        finding "the terminal exited with status 1 (another copy running here?)"
    else
        finding "the terminal exited by itself with status $LAST_RC"
    fi
}

# A private home and runtime folder per user, so these runs neither touch the
# developer's settings nor get Qt warnings about a missing runtime folder.
make_home() {
    local dir=$1 owner=${2:-}
    mkdir -p "$dir/run"
    chmod 0700 "$dir/run"
    [[ -z $owner ]] || chown -R "$owner" "$dir"
}

# ------------------------------------------------------------ full disk

case_full_disk() {
    header "full-disk: the base and the capture on a full 2 MiB tmpfs"
    if [[ $EUID -ne 0 ]]; then
        skip "needs root to mount a tmpfs; run it with sudo"
        return 0
    fi
    local home=$WORK/home-root mnt=$WORK/full-disk
    make_home "$home"
    mkdir -p "$mnt"
    if ! mount -t tmpfs -o size=2m,mode=0755 tmpfs "$mnt" 2>"$LAST_ERR"; then
        skip "mounting a tmpfs failed (no permission here?): $(cat "$LAST_ERR")"
        return 0
    fi
    MOUNTS+=("$mnt")
    local -a env_=(env "HOME=$home" "XDG_RUNTIME_DIR=$home/run")

    step "(a) a base is there, then the disk fills up; the terminal starts"
    run "$mnt" "$TERMINAL" --create-base
    [[ $LAST_RC -eq 0 ]] || finding "--create-base on an empty tmpfs failed"
    fill_disk "$mnt"
    run "$mnt" timeout "$RUN_SECONDS" "${env_[@]}" "$TERMINAL" --batch
    if said 'нет места' || said 'disk is full'; then
        ok "start-up says the disk is full"
    else
        finding "start-up does not say the disk is full"
    fi
    expect_still_running

    step "(b) no base, ~40 KiB free: --create-base must fail and leave nothing"
    rm -rf "$mnt/base" "$mnt/filler"
    fill_disk "$mnt" 40
    run "$mnt" "$TERMINAL" --create-base
    [[ $LAST_RC -ne 0 ]] || finding "--create-base succeeded in 40 KiB (the fault did not bite)"
    note "the folder afterwards:"
    ls -la "$mnt" | sed 's/^/    | /'
    # The tools build in a hidden folder beside the target, so look for both.
    if compgen -G "$mnt/base" >/dev/null || compgen -G "$mnt/.base*" >/dev/null; then
        finding "a failed --create-base left a folder behind"
    else
        ok "no base folder left behind"
    fi
    step "(b) space freed: the retry works"
    rm -f "$mnt/filler"
    run "$mnt" "$TERMINAL" --create-base
    local tables
    tables=$(find "$mnt/base" -maxdepth 1 -type f 2>/dev/null | wc -l)
    if [[ $LAST_RC -eq 0 && $tables -eq 6 ]]; then
        ok "retry created the base with $tables table files"
    else
        finding "retry after freeing space: status $LAST_RC, $tables table files"
    fi

    step "(c) the disk full again; the terminal captures into it"
    fill_disk "$mnt"
    run "$mnt" timeout "$RUN_SECONDS" "${env_[@]}" "$TERMINAL" --batch --simulator --capture "$mnt/capture.log"
    if said 'capture'; then
        ok "the terminal said something about the capture"
    else
        finding "nothing said about a capture that cannot be written"
    fi
    note "the capture file afterwards: $(ls -l "$mnt/capture.log" 2>&1)"

    unmount "$mnt"
}

# fill_disk DIR [KEEP_KIB]: writes a filler file until ENOSPC, or until only
# KEEP_KIB are left. dd running out of space is the point, not an error.
fill_disk() {
    local dir=$1 keep=${2:-0} avail
    local -a count=()
    if [[ $keep -gt 0 ]]; then
        avail=$(df --output=avail -k "$dir" | tail -1 | tr -d ' ')
        count=(count=$(( (avail - keep) / 4 )))
    fi
    dd if=/dev/zero of="$dir/filler" bs=4k "${count[@]}" status=none 2>/dev/null || true
    note "filler written; free now: $(df --output=avail -k "$dir" | tail -1 | tr -d ' ') KiB"
}

# ------------------------------------------------------------ read error

case_read_error() {
    header "read-error: reads fail with EIO part-way (LD_PRELOAD shim)"
    if ! command -v gcc >/dev/null; then
        skip "gcc is not installed; the shim cannot be built"
        return 0
    fi
    local dir=$WORK/read-error home=$WORK/home-root
    mkdir -p "$dir"
    make_home "$home"
    local shim=$dir/eio_shim.so
    if ! gcc -shared -fPIC -O2 -o "$shim" "$SHIM_SRC" -ldl 2>"$LAST_ERR"; then
        sed 's/^/    | /' "$LAST_ERR"
        finding "the shim did not compile"
        return 0
    fi
    local -a env_=(env "HOME=$home" "XDG_RUNTIME_DIR=$home/run")

    step "a capture from the simulated stand, cut to 300 lines"
    # A base keeps the start-up quiet; (b) below needs it anyway.
    run "$dir" "$TERMINAL" --create-base
    run "$dir" timeout "$RUN_SECONDS" "${env_[@]}" "$TERMINAL" --batch --simulator --capture "$dir/full.log"
    head -n 300 "$dir/full.log" >"$dir/capture.log"
    note "capture.log: $(wc -l <"$dir/capture.log") lines, $(wc -c <"$dir/capture.log") bytes"
    # Without the fault the replay must succeed, or a 2 below proves nothing.
    run "$dir" "$DECODE" capture.log
    [[ $LAST_RC -eq 0 ]] || finding "orvex-decode refuses the capture even without the fault"

    step "(a) orvex-decode, reads fail after 4096 bytes: expect status 2 naming the file"
    run "$dir" env LD_PRELOAD="$shim" ORVEX_EIO_PATH=capture.log ORVEX_EIO_AFTER=4096 \
        "$DECODE" capture.log
    if [[ $LAST_RC -eq 2 ]]; then ok "exit status 2"; else finding "exit status $LAST_RC, expected 2"; fi
    if said 'capture.log'; then ok "the message names the file"; else finding "the message does not name the file"; fi

    step "(b) the terminal, every read of ot_klient.DB fails"
    run "$dir" timeout "$RUN_SECONDS" "${env_[@]}" LD_PRELOAD="$shim" ORVEX_EIO_PATH=ot_klient.DB \
        "$TERMINAL" --batch
    if said 'ot_klient.DB'; then ok "start-up names ot_klient.DB"; else finding "start-up says nothing about ot_klient.DB"; fi
    expect_still_running

    rm -rf "$dir"
}

# ------------------------------------------------------------- read only

case_read_only() {
    header "read-only: ot_klient.DB write-protected (0444)"
    local dir=$WORK/read-only home=$WORK/home-user
    local -a as_user=()
    # Root writes through 0444, so the terminal must run as someone else.
    if [[ $EUID -eq 0 ]]; then
        if ! id nobody >/dev/null 2>&1; then
            skip "there is no user nobody to run the terminal as"
            return 0
        fi
        local group=nogroup
        getent group nogroup >/dev/null || group=nobody
        as_user=(setpriv --reuid=nobody --regid="$group" --clear-groups)
        mkdir -p "$dir"
        make_home "$home" "nobody:$group"
        chown "nobody:$group" "$dir"
        note "running the terminal as nobody:$group"
    else
        mkdir -p "$dir"
        make_home "$home"
        note "running the terminal as $(id -un)"
    fi
    local -a env_=(env "HOME=$home" "XDG_RUNTIME_DIR=$home/run")

    step "a base created by that user, then ot_klient.DB made 0444"
    run "$dir" "${as_user[@]}" "${env_[@]}" "$TERMINAL" --create-base
    chmod 0444 "$dir/base/ot_klient.DB"
    ls -l "$dir/base" | sed 's/^/    | /'

    step "first start: expect «База только для чтения...»"
    run "$dir" "${as_user[@]}" "${env_[@]}" timeout "$RUN_SECONDS" "$TERMINAL" --batch
    if said 'только для чтения'; then ok "start-up says the base is read-only"; else finding "start-up does not say the base is read-only"; fi
    expect_still_running

    step "writable again, second start: expect nothing about read-only"
    chmod 0644 "$dir/base/ot_klient.DB"
    run "$dir" "${as_user[@]}" "${env_[@]}" timeout "$RUN_SECONDS" "$TERMINAL" --batch
    if said 'только для чтения'; then finding "the second start still says read-only"; else ok "nothing about read-only"; fi
    expect_still_running
    ls -l "$dir/base" | sed 's/^/    | /'
    # A -shm/-wal file the user cannot write would make the next start
    # read-only again, so check it as that user.
    local stuck
    stuck=$("${as_user[@]}" find "$dir/base" \( -name '*-shm' -o -name '*-wal' \) ! -writable)
    if [[ -n $stuck ]]; then
        finding "left unwritable: $stuck"
    else
        ok "no -shm/-wal file left unwritable"
    fi

    rm -rf "$dir"
}

# ------------------------------------------------------------ whole base

case_whole_base() {
    header "whole-base: kill -9 at every rename and removal; a full disk at every stage"
    local kill=$ROOT/build/tests/migrate/migrate_tst_kill_every_step
    local full=$ROOT/build/tests/migrate/migrate_tst_full_disk
    if [[ ! -x $kill || ! -x $full ]]; then
        finding "the test programs are not built: cmake --build build"
        return 0
    fi
    step "every step of each operation killed, then the next run (about 40 s)"
    run "$WORK" env ORVEX_KILL_EVERY_STEP=1 "$kill"
    grep -h 'steps killed' "$WORK/last.stdout" | sed 's/^QINFO *: [^)]*) /    /'
    if [[ $LAST_RC -eq 0 ]]; then ok "the base whole, old or new, after every kill"; else finding "a kill left the base half (see above)"; fi
    step "copies, restore and conversion on a tmpfs running out of room"
    run "$WORK" "$full"
    grep -h 'for want of room\|SKIP' "$WORK/last.stdout" | sed 's/^[A-Z]* *: [^)]*) /    /'
    if [[ $LAST_RC -eq 0 ]]; then ok "each whole or failed saying so, the base as it was"; else finding "a full disk left something half (see above)"; fi
}

# ------------------------------------------------------------------- main

for c in "${CASES[@]}"; do
    case $c in
        full-disk) case_full_disk ;;
        read-error) case_read_error ;;
        read-only) case_read_only ;;
        whole-base) case_whole_base ;;
    esac
done

echo
if [[ $FINDINGS -ne 0 ]]; then
    echo "fault-injection.sh: some expectations failed (see FINDING above)"
    exit 1
fi
echo "fault-injection.sh: done"
