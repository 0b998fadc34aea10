#!/usr/bin/env python3
"""Fills a base made by orvex-create-base from outside the program, with plain SQL: what the
terminal reads must not depend on the terminal having written it.

write_base.py DIR            fills the base
write_base.py --expect       prints, per record, what it wrote as orvex-report --verdict's first
                             six columns should say it (one line per injector with figures,
                             records apart by a line "record N")

Writes two etalons of one injector (the records' own, and one whose coil is 16 Ω) and three
client records:
  1  А001АА  six injectors in order (petrol, flows before and after cleaning)
  2  В002ВВ  injector 5 with no resistance but its other figures (an open coil), injector 6 empty
  3  С003СС  no figures at all
Curves are GraphBlob pairs: n little-endian doubles in an _X and a _Y field.
Columns a base of this version may lack (InjType, EtalonNr, FlowNom, FlowUnit, the eye checks)
are written only where the table has them.
"""
import os
import sqlite3
import struct
import sys


def blob(values):
    return struct.pack("<%dd" % len(values), *values)


def columns(db, table):
    return {row[1] for row in db.execute('PRAGMA table_info("%s")' % table)}


def insert(db, table, values):
    have = columns(db, table)
    values = {k: v for k, v in values.items() if k in have}
    names = ",".join('"%s"' % k for k in values)
    marks = ",".join("?" for _ in values)
    db.execute('INSERT INTO "%s" (%s) VALUES (%s)' % (table, names, marks), list(values.values()))


# The response-time curve: x reaction time, y pulse time (ms); its last y is the Tx bar.
TX_X = [0.40 + 0.05 * i for i in range(12)]
TX_Y = [1.20 - 0.03 * i for i in range(12)]


def response(scale):
    return blob(TX_X), blob([y * scale for y in TX_Y])


RX = [12.5, 12.6, 12.4, 12.5, 12.55, 12.45]
BEFORE = [100, 98, 101, 99, 100, 102]
AFTER = [100, 100, 101, 99, 100, 100]


def number(v):
    """The export's number: the shortest text that reads back the same double, decimal comma."""
    if v is None:
        return ""
    text = repr(float(v))
    if text.endswith(".0"):
        text = text[:-2]
    return text.replace(".", ",")


def expect():
    rows = {1: [], 2: [], 3: []}
    for k in range(1, 7):
        bar = TX_Y[-1] * (1.0 + 0.002 * k)
        fields = [str(k), number(RX[k - 1]), number(bar), "", str(BEFORE[k - 1]), str(AFTER[k - 1])]
        rows[1].append(fields)
        if k < 6:
            second = list(fields)
            if k == 5:
                second[1] = ""
            rows[2].append(second)
    for record, lines in rows.items():
        print("record %d" % record)
        for fields in lines:
            print(";".join(fields))


def main(base):
    et = sqlite3.connect(os.path.join(base, "ot_etalon.db"))
    tx_x, tx_y = response(1.0)
    insert(et, "ot_etalon", {
        "Injector": "Bosch 0280158", "Car": "Lada Vesta", "Date": "2026-12-01T10:00:00",
        "InjType": 2, "Rx": 12.5, "TmGB": 2.5, "DataTx_X": tx_x, "DataTx_Y": tx_y,
    })
    et.commit()
    nr = et.execute('SELECT max("Nr") FROM "ot_etalon"').fetchone()[0]
    # A second etalon of the same injector whose coil is far from the clients': chosen by
    # --etalon 2, every resistance is out of its step.
    insert(et, "ot_etalon", {
        "Injector": "Bosch 0280158", "Car": "Lada Vesta", "Date": "2026-12-02T10:00:00",
        "InjType": 2, "Rx": 16.0, "TmGB": 2.5, "DataTx_X": tx_x, "DataTx_Y": tx_y,
    })
    et.commit()
    et.close()

    kl = sqlite3.connect(os.path.join(base, "ot_klient.DB"))
    good = {
        "NrAvto": "А001АА", "Car": "Lada Vesta", "Injector": "Bosch 0280158",
        "Odometr": "123456", "Date": "2026-12-15T14:30:05", "DateGraf": "2026-12-15T14:40:00",
        "Comment": "Чистка ультразвуком; фильтр заменить", "TmGB": 2.5,
        "InjType": 2, "EtalonNr": nr,
    }
    for k in range(1, 7):
        good["Rx%d" % k] = RX[k - 1]
        good["PhA_%d" % k] = BEFORE[k - 1]
        good["PhB_%d" % k] = AFTER[k - 1]
        good["DataTx%d_X" % k], good["DataTx%d_Y" % k] = response(1.0 + 0.002 * k)
    insert(kl, "ot_klient", good)

    open_coil = dict(good)
    open_coil.update({"NrAvto": "В002ВВ", "Comment": "Форсунка 5: «обрыв»?"})
    open_coil["Rx5"] = None
    for key in ("Rx6", "PhA_6", "PhB_6", "DataTx6_X", "DataTx6_Y"):
        open_coil[key] = None
    insert(kl, "ot_klient", open_coil)

    insert(kl, "ot_klient", {"NrAvto": "С003СС", "Car": "Kia Rio", "Date": "2026-12-16T09:00:00"})
    kl.commit()
    kl.close()

    st = sqlite3.connect(os.path.join(base, "ot_orvex.DB"))
    if "FlowUnit" in columns(st, "ot_orvex"):
        st.execute('UPDATE "ot_orvex" SET "FlowUnit" = ?', ("см³",))
    st.execute('UPDATE "ot_orvex" SET "Privat" = ?', ("СТО «Форсаж»\nг. Самара",))
    st.commit()
    st.close()


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: write_base.py DIR | --expect")
    if sys.argv[1] == "--expect":
        expect()
    else:
        main(sys.argv[1])
