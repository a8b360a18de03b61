#!/usr/bin/env python3
"""Builds the seed corpora of the fuzz targets in fuzz/seeds/<target>/ (the target's name without
"fuzz_"): real files of the game (scenes, meshes, sounds, settings), real stores written with SQLite in
the exact schemas the program checks, and real answers and requests. Run it again after a format
changes; the seeds are kept in the repository.

  ./scripts/fuzz-seeds.py
"""
import io
import json
import os
import pathlib
import shutil
import sqlite3
import struct
import sys
import tempfile
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
SEEDS = ROOT / "fuzz" / "seeds"
ASSETS = ROOT / "assets"
FIXTURES = ROOT / "tests" / "fixtures"
# libFuzzer takes the longest seed as its length limit: large files would slow every run.
MAX_SEED_BYTES = 24 * 1024

# Must match the schemas the stores compare against (platform/prefs.cpp, sdk/analytics/EventStore.cpp).
PREFS_TABLE = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value) WITHOUT ROWID"
EVENTS_TABLE = ("CREATE TABLE events (seq INTEGER PRIMARY KEY, event_id TEXT NOT NULL, body TEXT NOT NULL, "
                "aside INTEGER NOT NULL DEFAULT 0)")
COUNTERS_TABLE = "CREATE TABLE counters (name TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID"
EVENTS_INDEX = "CREATE INDEX events_by_state ON events (aside, seq)"


def target(name):
    folder = SEEDS / name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


def put(folder, name, data):
    if isinstance(data, str):
        data = data.encode()
    (folder / name).write_bytes(data)


def copy_files(folder, paths, limit=12):
    chosen = sorted((p for p in paths if p.stat().st_size <= MAX_SEED_BYTES), key=lambda p: p.stat().st_size)
    for path in chosen[:limit]:
        shutil.copyfile(path, folder / path.name)
    if not chosen:
        sys.exit(f"fuzz-seeds: no seed file small enough for {folder.name}")


def sqlite_file(statements, wal=False):
    """The bytes of a database made by `statements` (checkpointed: the main file holds everything)."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "db")
        db = sqlite3.connect(path, isolation_level=None)
        if wal:
            db.execute("PRAGMA journal_mode=WAL")
        for sql, *args in statements:
            db.execute(sql, *args)
        if wal:
            db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        db.close()
        return pathlib.Path(path).read_bytes()


def event(n, kind="tap"):
    return json.dumps({"api": 11, "event_id": f"00000000-0000-4000-8000-{n:012d}", "n": n, "type": kind},
                      separators=(",", ":"))


def event_store_seeds():
    folder = target("event_store")
    base = [(EVENTS_TABLE,), (COUNTERS_TABLE,), (EVENTS_INDEX,), ("PRAGMA user_version = 1",)]
    put(folder, "empty-log", sqlite_file(base, wal=True))
    rows = [("INSERT INTO events (event_id, body, aside) VALUES (?, ?, ?)", (f"id{n}", event(n), aside))
            for n, aside in [(0, 0), (1, 0), (2, 1), (3, -1), (4, 2), (5, 0)]]
    counters = [("INSERT INTO counters VALUES (?, ?)", ("unreported_drops", 3)),
                ("INSERT INTO counters VALUES (?, ?)", ("dropped_total", 7))]
    put(folder, "waiting-refused-and-drops", sqlite_file(base + rows + counters, wal=True))
    odd = [("INSERT INTO events (event_id, body, aside) VALUES (?, ?, 0)", ("x", "not json")),
           ("INSERT INTO events (event_id, body, aside) VALUES (?, ?, 0)", ("y", b"{\x00}")),
           ("INSERT INTO counters VALUES (?, ?)", ("unreported_drops", -5))]
    put(folder, "odd-rows", sqlite_file(base + rows[:2] + odd))
    put(folder, "foreign-schema", sqlite_file([("CREATE TABLE other (x)",), ("INSERT INTO other VALUES (1)",)]))


def prefs_rows(extra=()):
    rows = [("CurrentLevel", "int", 12), ("Coins", "int", 2800), ("LevelAttempt", "int", 3),
            ("MusicVolume", "float", 0.75), ("PlayerName", "string", "Ada"), ("abr_Onboarding", "float", 0.42),
            ("abcustom_Onboarding", "int", -1)] + list(extra)
    return [(PREFS_TABLE,), ("PRAGMA user_version = 1",)] + [
        ("INSERT INTO prefs VALUES (?, ?, ?)", row) for row in rows]


def prefs_file_seeds():
    folder = target("prefs_file")
    put(folder, "progress", sqlite_file(prefs_rows(), wal=True))
    put(folder, "wrong-kinds", sqlite_file(prefs_rows([("Broken", "int", "text"), ("Blob", "string", b"\x00\xff"),
                                                       ("Odd", "colour", 5)])))
    put(folder, "empty-store", sqlite_file([(PREFS_TABLE,), ("PRAGMA user_version = 1",)]))


def ab_test_prefs_seeds():
    # Layout: group count, share (0..255), then per key (abr_, abcustom_) a kind byte and 8 value bytes.
    folder = target("ab_test_prefs")
    def value(kind, i=0, f=0.0):
        return bytes([kind]) + struct.pack("<if", i, f)
    put(folder, "drawn-number", bytes([2, 128]) + value(1, 0, 0.3) + value(3))
    put(folder, "forced-group", bytes([3, 255]) + value(1, 0, 0.9) + value(0, 2))
    put(folder, "forced-too-high", bytes([2, 200]) + value(3) + value(0, 7))
    put(folder, "number-out-of-range", bytes([4, 100]) + value(1, 0, 1.5) + value(3))
    put(folder, "wrong-kinds", bytes([2, 128]) + value(2, 0x31302e30) + value(2, 0x31))


def upload_answer_seeds():
    # First byte: the outcome (0 success, 1 connection error, 2 protocol error); second: (status - 100) / 2.
    folder = target("upload_answer")
    for name, result, status, body in [("ok", 0, 200, "{}"), ("refused", 2, 400, "bad datas"),
                                       ("busy", 2, 503, ""), ("throttled", 2, 429, ""), ("offline", 1, 100, "")]:
        put(folder, name, bytes([result, (status - 100) // 2]) + body.encode())


def prediction_answer_seeds():
    folder = target("prediction_answer")
    for name, text in [("ok", '{"err":0,"prediction":3}'), ("text-number", '{"err":0,"prediction":"12"}'),
                       ("error", '{"err":1,"msg":"no model"}'), ("missing", '{"err":0}'),
                       ("too-big", '{"err":0,"prediction":4294967296}')]:
        put(folder, name, text)


def json_copy(folder_name, *files):
    folder = target(folder_name)
    copy_files(folder, [f for f in files if f.exists()])
    return folder


def delivery_settings_seeds():
    folder = target("delivery_settings")
    settings = json.loads((ASSETS / "Tidepool" / "TidepoolSettings.json").read_text())
    if "AnalyticsDelivery" in settings:
        put(folder, "shipped", json.dumps(settings["AnalyticsDelivery"], indent=1))
    put(folder, "every-field", json.dumps({
        "SnowflakeURL": "http://127.0.0.1:8080/", "BigqueryURL": "", "ExperimentURL": "https://example.invalid",
        "MaxBatchEvents": 200, "MaxBatchBytes": 524288, "MaxStoredEvents": 20000, "MaxSetAsideEvents": 2000,
        "MaxRefusals": 4, "RefusedRetrySeconds": 86400, "MaxEventBytes": 65536, "RetryMaxSeconds": 300,
        "ConnectTimeoutSeconds": 10, "RequestTimeoutSeconds": 30, "AdvertisingID": "ad-id"}, indent=1))
    put(folder, "bad-values", json.dumps({"SnowflakeURL": "file:///etc/passwd", "MaxBatchEvents": 0,
                                          "RetryMaxSeconds": -1, "Unknown": True, "MaxRefusals": "4"}))


def http_listener_seeds():
    folder = target("http_listener")
    host = "Host: 127.0.0.1\r\n"
    for name, request in [
            ("callback", "GET /callback/?code=abc%20def&state=x+y HTTP/1.1\r\n" + host + "\r\n"),
            ("no-query", "GET /callback/ HTTP/1.1\r\n" + host + "\r\n"),
            ("other-path", "GET /elsewhere?code=1 HTTP/1.1\r\n" + host + "\r\n"),
            ("post-with-body", "POST /callback/?a=1&a=2&b HTTP/1.1\r\n" + host +
             "Content-Length: 5\r\n\r\nhello"),
            ("bad-escape", "GET /callback/?code=%zz%4&x=%00 HTTP/1.0\r\n\r\n"),
            ("not-http", "\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03")]:
        put(folder, name, request)


def png(width, height, colour_type, rows, empty_data_chunk=False):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in rows)
    empty = chunk(b"IDAT", b"") if empty_data_chunk else b""
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + empty + chunk(b"IDAT", zlib.compress(raw)) +
            chunk(b"IEND", b""))


def png_decoder_seeds():
    folder = target("png_decoder")
    copy_files(folder, list((ASSETS / "Sprites").glob("*.png")))
    put(folder, "rgba-2x2.png", png(2, 2, 6, [b"\xff\x00\x00\xff\x00\xff\x00\x80"] * 2))
    put(folder, "grey-3x1.png", png(3, 1, 0, [b"\x00\x80\xff"]))
    put(folder, "rgb-1x1.png", png(1, 1, 2, [b"\x10\x20\x30"]))
    put(folder, "empty-data-chunk.png", png(1, 1, 2, [b"\x10\x20\x30"], empty_data_chunk=True))
    lying = bytearray(png(1, 1, 2, [b"\x10\x20\x30"]))
    lying[33:37] = struct.pack(">I", 0x7fff0000)  # the data chunk claims 2 GB
    put(folder, "lying-length.png", bytes(lying))
    put(folder, "cut-short.png", png(1, 1, 2, [b"\x10\x20\x30"])[:33] + b"\x00\x00\x00\x00IDAT")


def wav(channels, rate, bits, frames, fmt=1):
    if bits == 8:
        data = bytes((128 + (i * 37) % 100) for i in range(frames * channels))
    elif fmt == 3:
        data = b"".join(struct.pack("<f", ((i % 20) - 10) / 10) for i in range(frames * channels))
    else:
        step = 1 << (bits - 4)
        data = b"".join((((i % 16) - 8) * step).to_bytes(bits // 8, "little", signed=True)
                        for i in range(frames * channels))
    block = channels * bits // 8
    fmt_chunk = struct.pack("<HHIIHH", fmt, channels, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt_chunk)) + fmt_chunk + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def wav_decoder_seeds():
    folder = target("wav_decoder")
    copy_files(folder, list((ASSETS / "Sounds").glob("*.wav")), limit=2)
    for name, args in [("mono-8.wav", (1, 8000, 8, 64)), ("stereo-16.wav", (2, 22050, 16, 64)),
                       ("mono-24.wav", (1, 44100, 24, 32)), ("stereo-32.wav", (2, 44100, 32, 32)),
                       ("float.wav", (1, 22050, 32, 32, 3)), ("six-channels-16.wav", (6, 48000, 16, 16))]:
        put(folder, name, wav(*args))


def main():
    SEEDS.mkdir(parents=True, exist_ok=True)
    event_store_seeds()
    prefs_file_seeds()
    ab_test_prefs_seeds()
    upload_answer_seeds()
    prediction_answer_seeds()
    delivery_settings_seeds()
    http_listener_seeds()
    png_decoder_seeds()
    wav_decoder_seeds()
    json_copy("settings_asset", ASSETS / "Tidepool" / "TidepoolSettings.json")
    json_copy("remote_config", ASSETS / "Publisher" / "RemoteConfig.json")
    put(SEEDS / "remote_config", "wrong-kinds.json",
        '{"ads_inter_minLevel": "3", "ads_inter_cooldownInter": 2147483648, "ads_inter_cooldownRV": 1.5}')
    json_copy("ad_mediation_config", ASSETS / "Tidepool" / "AdMediation.json")
    json_copy("localisation", ASSETS / "Localization" / "Labels.json")
    json_copy("scene_file", *(ASSETS / "Scenes").glob("*.json"), *(FIXTURES / "content" / "Scenes").glob("*.json"))
    json_copy("mesh_recipe", *ASSETS.glob("Prefabs/**/*.mesh.json"), *FIXTURES.glob("content/CheckRecipes/**/*.mesh.json"))
    json_copy("animation", *(FIXTURES / "animation").glob("*.json"), *ASSETS.glob("Prefabs/**/*.controller.json"))
    json_copy("content_loader", *(FIXTURES / "content" / "Prefabs").glob("*.json"),
              *(FIXTURES / "content" / "Broken").glob("*.json"))
    for folder in sorted(SEEDS.iterdir()):
        print(f"fuzz-seeds: {folder.name}: {len(list(folder.iterdir()))} seeds")


if __name__ == "__main__":
    main()
