#!/usr/bin/env python3
"""Reads and writes qelvarru's settings file the way docs/settings.md describes.

  kiosk_watchdog_example.py get <application> <section> <key> [default]
  kiosk_watchdog_example.py set <application> <section> <key> <value>
  kiosk_watchdog_example.py watch [--once]

"watch" is the skeleton of a kiosk watchdog: every 2 s it prints the heartbeat that qelvarru writes
in kiosk mode and answers its reload request. Put your own reaction (blank the screen, restart the
program, ...) where the comment says so.
"""
import fcntl
import os
import sys
import tempfile
import time

APP, SECTION = "qelvarru", "torvel2009"


def settings_file():
    path = os.environ.get("QELVAR_SETTINGS_FILE")
    if path:
        return path
    base = os.environ.get("XDG_CONFIG_HOME", "")
    if not base.startswith("/"):
        base = os.path.join(os.path.expanduser("~"), ".config")
    return os.path.join(base, "qelvarru", "settings.ini")


def _norm_path(parts):
    return "\\".join(p.strip() for p in parts).lower()


def _section_of(line):
    s = line.strip()
    if s.startswith("[") and s.endswith("]"):
        return _norm_path(s[1:-1].split("\\"))
    return None


def _name_of(line):
    s = line.strip()
    if not s or s[0] in ";#[\"" or "=" not in s:
        return None
    return s.split("=", 1)[0].strip().lower()


def _unquote(value):
    v = value.strip()
    if len(v) < 2 or not (v.startswith('"') and v.endswith('"')):
        return v
    out, body, i = [], v[1:-1], 0
    while i < len(body):
        c = body[i]
        i += 1
        if c != "\\" or i >= len(body):
            out.append(c)
            continue
        e = body[i]
        i += 1
        if e == "x":
            out.append(chr(int(body[i:i + 2], 16)))
            i += 2
        else:
            out.append({"n": "\n", "r": "\r", "t": "\t"}.get(e, e))
    return "".join(out)


def _read_lines(path):
    try:
        with open(path, encoding="utf-8-sig") as f:
            return f.read().split("\n")
    except FileNotFoundError:
        return []


def read_setting(app, section, key, default=""):
    wanted = _norm_path(["Applications", app, section])
    current, value = None, default
    for line in _read_lines(settings_file()):
        sec = _section_of(line)
        if sec is not None:
            current = sec
        elif current == wanted and _name_of(line) == key.lower():
            value = _unquote(line.split("=", 1)[1])
    return value


def write_setting(app, section, key, value):
    """Stores a plain value: one line, no blanks at either end, not starting with a quote."""
    path = settings_file()
    folder = os.path.dirname(path) or "."
    os.makedirs(folder, exist_ok=True)
    wanted = _norm_path(["Applications", app, section])
    with open(path + ".lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # released when the lock file is closed
        lines = _read_lines(path)
        while lines and lines[-1] == "":
            lines.pop()
        new_line = key + "=" + value
        current, header_at, done = None, None, False
        for i, line in enumerate(lines):
            sec = _section_of(line)
            if sec is not None:
                current = sec
                if sec == wanted:
                    header_at = i
            elif current == wanted and _name_of(line) == key.lower():
                lines[i] = new_line
                done = True
        if not done and header_at is not None:
            lines.insert(header_at + 1, new_line)
        elif not done:
            lines += ["", "[Applications\\%s\\%s]" % (app, section), new_line]
        with tempfile.NamedTemporaryFile("w", encoding="utf-8", dir=folder, delete=False) as tmp:
            tmp.write("\n".join(lines) + "\n")
            tmp.flush()
            os.fsync(tmp.fileno())
        if os.path.exists(path):
            os.chmod(tmp.name, os.stat(path).st_mode & 0o7777)
        os.replace(tmp.name, path)


def watch(once):
    while True:
        print("heartbeat:", read_setting(APP, SECTION, "kioskwatchdog"), flush=True)
        if read_setting(APP, SECTION, "kioskaskforreload") == "set blank screen please":
            # Blank the screen, restart qelvarru, ... here; then answer:
            write_setting(APP, SECTION, "kioskaskforreload", "ok")
            print("answered the reload request", flush=True)
        if once:
            return
        time.sleep(2)


def main(args):
    if len(args) >= 4 and args[0] == "get":
        print(read_setting(args[1], args[2], args[3], args[4] if len(args) > 4 else ""))
    elif len(args) == 5 and args[0] == "set":
        write_setting(args[1], args[2], args[3], args[4])
    elif args[:1] == ["watch"]:
        watch("--once" in args)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
