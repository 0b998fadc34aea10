#!/usr/bin/env bash
# Runs orvex-import-etalons against the sources that once fooled it and shows
# what it said: a source another program writes all through the import, a
# source whose records are only in its WAL on a read-only folder, a JPEG, a
# huge comment, a folder, a FIFO and /dev/zero. An import with a finding must
# never end with exit 0, and nothing may be written beside the source.
set -Eeuo pipefail

usage() {
    cat <<'EOF'
usage: scripts/hostile-import.sh [CASE...]   (no CASE: all of them)

cases:
  changing      another program inserts, deletes and VACUUMs the source while
                the tool runs five times: each run takes the 300 records of
                one state of it (appended, or skipped when an earlier run
                appended them) or refuses it (exit 2); no blank etalon
  wal-readonly  the records only in the WAL, no -shm, the folder read-only:
                all records appended, nothing created beside the source
  jpeg          a JPEG as the source: refused (exit 2), nothing appended
  huge-comment  one etalon's comment of 20 million characters: refused
                (exit 2), nothing appended
  not-a-file    a folder, a FIFO and /dev/zero: refused (exit 2)

exit status: 0 every expectation held, 1 a finding (marked FINDING),
             2 bad arguments, nothing built, or sqlite3 missing
EOF
}

ROOT=$(cd "$(dirname "$0")/.." && pwd)
IMPORT=$ROOT/build/tools/import-etalons/orvex-import-etalons
CREATE_BASE=$ROOT/build/tools/create-base/orvex-create-base
DEMO=$ROOT/build/tools/make-demo-base/make-demo-base
ALL=(changing wal-readonly jpeg huge-comment not-a-file)

CASES=()
for arg in "$@"; do
    case $arg in
        -h|--help) usage; exit 0 ;;
        changing|wal-readonly|jpeg|huge-comment|not-a-file) CASES+=("$arg") ;;
        *) echo "hostile-import.sh: unknown case '$arg'" >&2; usage >&2; exit 2 ;;
    esac
done
[[ ${#CASES[@]} -gt 0 ]] || CASES=("${ALL[@]}")

for bin in "$IMPORT" "$CREATE_BASE" "$DEMO"; do
    if [[ ! -x $bin ]]; then
        echo "hostile-import.sh: $bin is missing; build first: bash scripts/test.sh" >&2
        exit 2
    fi
done
if ! command -v sqlite3 >/dev/null; then
    echo "hostile-import.sh: sqlite3 is needed (apt-get install sqlite3)" >&2
    exit 2
fi

export QT_QPA_PLATFORM=offscreen
WORK=$(mktemp -d -t orvex-hostile.XXXXXX)
chmod 0755 "$WORK"
WRITER=
cleanup() {
    [[ -z $WRITER ]] || kill "$WRITER" 2>/dev/null || true
    chmod -R u+w "$WORK" 2>/dev/null || true
    rm -rf --one-file-system "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

FINDINGS=0
header()  { printf '\n==== %s ====\n' "$*"; }
ok()      { printf '    ok: %s\n' "$*"; }
finding() { printf '    FINDING: %s\n' "$*"; FINDINGS=1; }

# As root the tool runs as nobody, so a read-only folder is read-only to it.
AS=()
if [[ $(id -u) -eq 0 ]]; then
    AS=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

# fresh_base DIR: an empty base the tool (maybe as nobody) can write.
fresh_base() {
    "$CREATE_BASE" "$1" >/dev/null
    [[ ${#AS[@]} -eq 0 ]] || chown -R nobody:nogroup "$1"
}

# source_of DIR N: a base with N etalons in DIR/base; prints its etalon table.
source_of() {
    "$DEMO" "$1" 0 "$2"
    printf '%s\n' "$1/base/ot_etalon.db"
}

LAST_RC=0
# run BASE FILE: the tool as the operator runs it, with what it said.
run() {
    printf '    $ orvex-import-etalons --base %s %s\n' "$1" "$2"
    if (cd "$WORK" && "${AS[@]}" "$IMPORT" --base "$1" "$2") >"$WORK/out" 2>"$WORK/err"; then
        LAST_RC=0
    else
        LAST_RC=$?
    fi
    sed 's/^/    | /' "$WORK/out" "$WORK/err" | cut -c1-200
    printf '    exit status: %s\n' "$LAST_RC"
}
count() { sqlite3 "$1" "SELECT count(*) FROM ot_etalon $2"; }
listing() { ls -A "$1" | tr '\n' ' '; }

refused_with_nothing() { # BASE WORDS...
    local base=$1; shift
    if [[ $LAST_RC -eq 0 ]]; then
        finding "exit 0 for a source with a finding"
    elif [[ $LAST_RC -ne 2 ]]; then
        finding "exit $LAST_RC, not 2 (refused)"
    else
        ok "refused with exit 2"
    fi
    if grep -q -- "$1" "$WORK/err"; then ok "said «$1»"; else finding "did not say «$1»"; fi
    if head -n 1 "$WORK/err" | LC_ALL=C.UTF-8 grep -qP '^\p{Cyrillic}'; then
        ok "Russian first"
    else
        finding "the message does not begin in Russian"
    fi
    local n; n=$(count "$base/ot_etalon.db" "")
    [[ $n -eq 0 ]] && ok "nothing appended" || finding "$n etalons appended"
}

case_changing() {
    header "changing: another program writes the source all through the import"
    local src; src=$(source_of "$WORK/changing-src" 300 | tail -1)
    local base=$WORK/changing-base
    fresh_base "$base"
    (
        i=0
        while :; do
            sqlite3 "$src" "BEGIN; INSERT INTO ot_etalon(Injector, Car) VALUES ('Новая $i', 'Нива');
                DELETE FROM ot_etalon WHERE rowid = (SELECT min(rowid) FROM ot_etalon); COMMIT;" \
                2>/dev/null || true
            (( i % 10 )) || sqlite3 "$src" "VACUUM" 2>/dev/null || true
            i=$((i + 1))
        done
    ) &
    WRITER=$!
    local expected=0 pass
    for pass in 1 2 3 4 5; do
        run "$base" "$src"
        if [[ $LAST_RC -eq 0 ]]; then
            # Records an earlier pass appended are there already and skipped.
            local added there
            added=$(sed -n 's/.*(appended \([0-9]*\), already there \([0-9]*\)).*/\1/p' "$WORK/out")
            there=$(sed -n 's/.*(appended \([0-9]*\), already there \([0-9]*\)).*/\2/p' "$WORK/out")
            if [[ -n $added && $((added + there)) -eq 300 ]]; then
                ok "one state of the source: 300 records ($added new)"
                expected=$((expected + added))
            else
                finding "exit 0 but not the 300 records of one state"
            fi
        elif [[ $LAST_RC -eq 2 ]] && grep -q 'менялся, пока его читали' "$WORK/err"; then
            ok "refused as changing"
        else
            finding "exit $LAST_RC"
        fi
    done
    kill "$WRITER" 2>/dev/null || true
    wait "$WRITER" 2>/dev/null || true
    WRITER=
    local n blank
    n=$(count "$base/ot_etalon.db" "")
    blank=$(count "$base/ot_etalon.db" "WHERE coalesce(Injector, '') = '' OR Car IS NULL")
    [[ $n -eq $expected ]] && ok "$n etalons stored, as counted" \
        || finding "$n etalons stored, $expected counted"
    [[ $blank -eq 0 ]] && ok "no blank etalon" || finding "$blank blank etalons"
}

case_wal_readonly() {
    header "wal-readonly: records only in the WAL, no -shm, on a read-only folder"
    local made; made=$(source_of "$WORK/wal-made" 0 | tail -1)
    local src=$WORK/wal-src
    mkdir -p "$src"
    # Copied while the writer still holds the file: the records are in the WAL only.
    sqlite3 "$made" >/dev/null <<EOF
PRAGMA journal_mode=WAL;
PRAGMA wal_autocheckpoint=0;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 25)
INSERT INTO ot_etalon(Injector, Car) SELECT 'WAL ' || i, 'Нива' FROM n;
.shell cp "$made" "$made-wal" "$src/"
EOF
    if [[ ! -s $src/ot_etalon.db-wal ]]; then
        finding "could not make a source with its records in the WAL"
        return
    fi
    chmod 0555 "$src"
    chmod 0444 "$src"/*
    local before; before=$(listing "$src")
    local base=$WORK/wal-base
    fresh_base "$base"
    run "$base" "$src/ot_etalon.db"
    [[ $LAST_RC -eq 0 ]] && ok "exit 0" || finding "exit $LAST_RC"
    local n; n=$(count "$base/ot_etalon.db" "")
    [[ $n -eq 25 ]] && ok "all 25 records appended" || finding "$n of 25 appended"
    [[ $(listing "$src") == "$before" ]] && ok "nothing beside the source: $before" \
        || finding "beside the source now: $(listing "$src")"
}

case_jpeg() {
    header "jpeg: a picture as the source"
    local src=$WORK/jpeg/injector.jpg
    mkdir -p "$WORK/jpeg"
    { printf '\xff\xd8\xff\xe0\x00\x10JFIF\x00'; head -c 70000 /dev/urandom; } >"$src"
    local base=$WORK/jpeg-base
    fresh_base "$base"
    run "$base" "$src"
    refused_with_nothing "$base" "не таблица Paradox и не база SQLite"
}

case_huge_comment() {
    header "huge-comment: a comment of 20 million characters"
    local src; src=$(source_of "$WORK/huge-src" 10 | tail -1)
    sqlite3 "$src" "UPDATE ot_etalon SET Comment = printf('%.*c', 20000000, 'x') WHERE rowid = 7"
    local base=$WORK/huge-base
    fresh_base "$base"
    run "$base" "$src"
    refused_with_nothing "$base" "поля «Comment»"
}

case_not_a_file() {
    header "not-a-file: a folder, a FIFO, /dev/zero"
    mkdir -p "$WORK/odd/folder.db"
    mkfifo "$WORK/odd/fifo.db"
    local base=$WORK/odd-base
    fresh_base "$base"
    local what
    for what in "$WORK/odd/folder.db:это папка" "$WORK/odd/fifo.db:это канал" "/dev/zero:это устройство"; do
        run "$base" "${what%%:*}"
        refused_with_nothing "$base" "${what#*:}"
    done
}

for c in "${CASES[@]}"; do
    "case_${c//-/_}"
done
printf '\n'
if [[ $FINDINGS -ne 0 ]]; then
    echo "hostile-import.sh: FINDINGS above" >&2
    exit 1
fi
echo "hostile-import.sh: every expectation held"
