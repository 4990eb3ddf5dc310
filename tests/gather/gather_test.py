#!/usr/bin/python3
"""Gathering a line's flash records: two stations' rsyslogd (packaging/rsyslog/bravik-station.conf)
forward their flash logs over RELP to a collector's rsyslogd (bravik-collector.conf), all on
loopback in a scratch folder, with the collector stopped and started again mid-run and a station
restarted. Every record must reach the collector whole, none may be lost, and a record seen twice
must be the same line (so that de-duplicating by time, device and station is exact). The records
are lines in the flash log's form and, given --cli and --sim, real ones from bravik-cli."""

import argparse
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CONFIGS = os.path.join(HERE, "..", "..", "packaging", "rsyslog")
# Nothing here waits on a fixed time: a run that does not finish within this is stuck.
HANG_GUARD_S = 45


def fail(message):
    raise AssertionError(message)


def replace_once(text, old, new):
    # The shipped file must still hold each placeholder the test fills in: a renamed one would
    # otherwise leave the test running a configuration different from the one shipped.
    if text.count(old) != 1:
        fail(f"expected {old!r} once in the shipped configuration, found it {text.count(old)} times")
    return text.replace(old, new)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Daemon:
    """One rsyslogd in a folder of its own: its main configuration sets only what
    /etc/rsyslog.conf would (work directory, host name) and includes the shipped fragment."""

    def __init__(self, rsyslogd, folder, host_name, fragment):
        self.rsyslogd = rsyslogd
        self.folder = folder
        self.work = os.path.join(folder, "work")
        os.makedirs(self.work, exist_ok=True)
        with open(os.path.join(folder, "fragment.conf"), "w") as out:
            out.write(fragment)
        self.config = os.path.join(folder, "rsyslog.conf")
        with open(self.config, "w") as out:
            out.write(f'global(workDirectory="{self.work}" localHostname="{host_name}")\n')
            out.write(f'include(file="{os.path.join(folder, "fragment.conf")}")\n')
        self.process = None
        self.output = None

    def start(self):
        self.output = open(os.path.join(self.folder, "rsyslogd.out"), "ab")
        self.process = subprocess.Popen(
            [self.rsyslogd, "-n", "-f", self.config, "-i", os.path.join(self.folder, "rsyslogd.pid")],
            stdout=self.output, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def stop(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=HANG_GUARD_S)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                fail(f"rsyslogd in {self.folder} did not stop on SIGTERM")
        self.output.close()
        self.process = None

    def said(self):
        try:
            with open(os.path.join(self.folder, "rsyslogd.out"), errors="replace") as out:
                return out.read()
        except FileNotFoundError:
            return "(not started)"


def record(station, number, file_name="/srv/line/firmware-2.1.hex"):
    # A record in the flash log's own form (flashlog/flash_record.cpp): compact JSON, one line.
    return json.dumps({
        "time": f"2026-12-16T08:{number // 600 % 60:02}:{number // 10 % 60:02}.{number % 10}00+00:00",
        "file": file_name, "checksum": "2FC5",
        "device": f"/dev/hidraw{number % 8}", "port": f"usb-0000:00:14.0-{number % 8}/input0",
        "result": "success", "seconds": 2.69, "mode": "station", "station": station, "user": "line",
    }, ensure_ascii=False, separators=(",", ":"))


class Station:
    def __init__(self, rsyslogd, root, name, port):
        self.name = name
        self.log = os.path.join(root, name, "flash-log.jsonl")
        os.makedirs(os.path.dirname(self.log))
        fragment = open(os.path.join(CONFIGS, "bravik-station.conf")).read()
        fragment = replace_once(fragment, "/home/STATION-USER/.local/state/bravik/flash-log.jsonl", self.log)
        fragment = replace_once(fragment, 'target="COLLECTOR.EXAMPLE"', 'target="127.0.0.1"')
        fragment = replace_once(fragment, 'port="2514"', f'port="{port}"')
        self.daemon = Daemon(rsyslogd, os.path.join(root, name), name, fragment)
        self.written = []

    def take_on_new_lines(self):
        # Lines another writer (bravik-cli) appended to the log are expected at the collector too.
        with open(self.log, encoding="utf-8") as log:
            self.written += log.read().split("\n")[len(self.written):-1]

    def append(self, count, **kwargs):
        # One write per record, the way bravik appends: a whole line at a time.
        with open(self.log, "a", encoding="utf-8") as log:
            for _ in range(count):
                line = record(self.name, len(self.written), **kwargs)
                log.write(line + "\n")
                log.flush()
                self.written.append(line)


def gathered(folder):
    lines = {}
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), encoding="utf-8", errors="surrogateescape") as f:
                lines[name] = f.read().split("\n")
    return lines


def wait_for(condition, what):
    deadline = time.monotonic() + HANG_GUARD_S
    while not condition():
        if time.monotonic() > deadline:
            fail(f"hang guard: {what} after {HANG_GUARD_S} s")
        time.sleep(0.05)


def flash_with_cli(cli, sim, root, log):
    """Real records: bravik-cli, over a simulated machine, refuses a file with findings and then
    flashes two targets at once, each leaving its record in the given log."""
    machine = os.path.join(root, "machine")
    env = dict(os.environ, XDG_STATE_HOME=os.path.join(root, "state"))
    simulator = subprocess.Popen([sim, "--root", machine, "--targets", "2"], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, stdin=subprocess.PIPE, text=True)
    try:
        for line in simulator.stdout:
            if line.startswith("export BRAVIK_"):
                name, value = line[len("export "):].strip().split("=", 1)
                env[name] = value
            if line.startswith("# waiting for a download"):
                break
        if "BRAVIK_DEV" not in env:
            fail("bravik-sim did not say where its machine is")
        refused = os.path.join(root, "findings.hex")
        with open(refused, "w") as hex_file:
            hex_file.write(":0400000001020304FF\n:00000001FF\n")
        for hex_file, status in ((refused, 6), (os.path.join(HERE, "..", "..", "docs", "sample.hex"), 0)):
            done = subprocess.run([cli, "download", hex_file, "--all", "--log", log], env=env,
                                  capture_output=True, text=True, timeout=HANG_GUARD_S)
            if done.returncode != status:
                fail(f"bravik-cli download {hex_file}: exit {done.returncode}, not {status}: {done.stderr}")
    finally:
        simulator.terminate()
        simulator.wait(timeout=HANG_GUARD_S)


def run(rsyslogd, root, cli, sim):
    port = free_port()
    store = os.path.join(root, "collector", "store")
    fragment = open(os.path.join(CONFIGS, "bravik-collector.conf")).read()
    # docs/production.md writes the collector's configuration out for the operator: the one run here.
    body = fragment[fragment.index('module(load="imrelp")'):]
    if body not in open(os.path.join(HERE, "..", "..", "docs", "production.md")).read():
        fail("docs/production.md does not write out packaging/rsyslog/bravik-collector.conf as shipped")
    fragment = replace_once(fragment, 'port="2514"', f'port="{port}"')
    fragment = replace_once(fragment, '"/var/log/bravik/', f'"{store}/')
    collector = Daemon(rsyslogd, os.path.join(root, "collector"), "collector", fragment)
    stations = [Station(rsyslogd, root, name, port) for name in ("station-a", "station-b")]
    a, b = stations
    daemons = [collector] + [s.daemon for s in stations]

    def arrived_all():
        files = gathered(store)
        return all(set(s.written) <= set(files.get(s.name + ".jsonl", [])) for s in stations)

    try:
        # Records written before rsyslog first starts are sent too (a station that already
        # flashed), one of them long and one naming a file in UTF-8.
        a.append(5)
        a.append(1, file_name="/srv/line/" + "x" * 6000 + ".hex")
        b.append(1, file_name="/srv/línea/prüfung-ß.hex")
        b.append(4)
        collector.start()
        for s in stations:
            s.daemon.start()
        for _ in range(10):
            a.append(5)
            b.append(5)
        if cli and sim:
            flash_with_cli(cli, sim, root, a.log)
            a.take_on_new_lines()
            a.append(5)
        wait_for(arrived_all, "the first records had not arrived")

        # The collector goes away while the stations keep appending, and comes back.
        collector.stop()
        for _ in range(10):
            a.append(5)
            b.append(5)
        collector.start()
        restarted = time.monotonic()
        for _ in range(10):
            a.append(5)
            b.append(5)
        wait_for(arrived_all, "not every record had arrived after the collector's restart")
        print(f"every record arrived {time.monotonic() - restarted:.2f} s after the collector's restart")

        # A station's rsyslog restarted takes its log on from where its state file says it left
        # off: the records written while it was down arrive, the earlier ones are not sent again.
        settled = len(gathered(store)["station-b.jsonl"]) - 1
        b.daemon.stop()
        b.append(20)
        b.daemon.start()
        a.append(20)
        wait_for(arrived_all, "not every record had arrived after station-b's restart")
        # The collector stayed up, so no acknowledgement was lost: exactly the new records came.
        added = gathered(store)["station-b.jsonl"][settled:-1]
        if added != b.written[-20:]:
            fail(f"station-b sent {len(added)} records after its restart, not the 20 written while it was down")
    except BaseException:
        for d in daemons:
            print(f"--- rsyslogd in {d.folder} said:\n{d.said()}", file=sys.stderr)
        raise
    finally:
        for d in daemons:
            d.stop()

    files = gathered(store)
    if sorted(files) != ["station-a.jsonl", "station-b.jsonl"]:
        fail(f"the collector wrote {sorted(files)}, not one file per station")
    duplicates = 0
    for s in stations:
        lines = files[s.name + ".jsonl"]
        if lines[-1] != "":
            fail(f"{s.name}: the collector's file does not end with a whole line")
        lines = lines[:-1]
        foreign = set(lines) - set(s.written)
        if foreign:
            fail(f"{s.name}: lines that no station wrote (cut or changed): {sorted(foreign)[:3]}")
        missing = set(s.written) - set(lines)
        if missing:
            fail(f"{s.name}: {len(missing)} records never arrived")
        # The keys an operator de-duplicates by name exactly one record each.
        keys = {(r["time"], r["device"], r["station"]) for r in map(json.loads, lines)}
        if len(keys) != len(s.written):
            fail(f"{s.name}: {len(keys)} distinct time+device+station keys for {len(s.written)} records")
        duplicates += len(lines) - len(s.written)
    print(f"{sum(len(s.written) for s in stations)} records gathered whole, {duplicates} sent twice")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--rsyslogd", default=shutil.which("rsyslogd") or "/usr/sbin/rsyslogd")
    parser.add_argument("--cli", help="bravik-cli: with --sim, real records join the generated ones")
    parser.add_argument("--sim", help="bravik-sim, the simulated machine bravik-cli flashes")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="bravik-gather-")
    try:
        run(args.rsyslogd, root, args.cli, args.sim)
    finally:
        if args.keep:
            print(f"scratch folder kept: {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)
    print("gather_test: passed")


if __name__ == "__main__":
    main()
