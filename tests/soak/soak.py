#!/usr/bin/env python3
"""Soak of linkwell and hubwell under failure injection.

Each program runs as scripts/install lays it out, headless, on its own temporary machine root,
both at once, for --duration seconds of real time (the programs run on the real clock), while:
  - a share of the board's driver requests fails at random (wlansim fail --rate),
  - networks move in and out of range and their RSSI wanders (linkwell),
  - stations join and leave the soft access point (hubwell),
  - the board is unplugged and plugged back,
  - the authentication service is killed with SIGKILL and restarted, or left to linkwell.
Afterwards it checks and prints: no crash (the programs alive, no sanitizer report), no hang (the
poll tick's requests keep coming in the board's request log), no leak (VmRSS flat after warm-up),
recovery (with injection off and the board in, linkwell joins its network again and hubwell's
cell is up with a station associated), and the stored profiles equal to what was saved (wlreg
export before and after). Exit status 0 when every check holds, 1 otherwise.

  tests/soak/soak.py --bin build/release/bin                 # the 10-minute soak
  tests/soak/soak.py --bin build/test/bin --duration 40 --rss-tolerance 30   # the short ctest
"""
import argparse
import base64
import http.client
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLASS_KEY = r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Class\{4D36E972-E325-11CE-BFC1-08002BE10318}"
AUTH_KEY = r"HKEY_LOCAL_MACHINE\Software\BREVANT WLAN\Linkwell\AuthenProfiles"
BOARD = 1  # the first wireless board of the default machine (0 is the wired card)
SAMPLE_S = 5.0  # RSS and request-log sampling period
SOAK_SSID = "SoakAP"
STATIONS = ["02:5A:00:00:10:%02X" % i for i in range(1, 9)]
NETWORKS = ["HomeNet", "CafeOpen", "OfficeWEP", "LabWPA", "CorpWPA2"]
# The request each program's poll tick makes on every tick while it has the board, as `wlansim
# log` prints its code: linkwell's media-connect status query (1 s), hubwell's station-details
# query (3 s).
TICK_OID = {"linkwell": "0x00010114", "hubwell": "0x0D7101F0"}
# A tick window counts only when the board was in for all of it and this long before.
SETTLE_S = 10.0


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def vm_rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def pids_of(program):
    """Live processes whose executable is `program`."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink("/proc/%s/exe" % entry) == program:
                found.append(int(entry))
        except OSError:
            pass
    return found


def registry_values(export_text, keys):
    """{(key, value name): data} of the .reg sections under any of `keys` (case-insensitive)."""
    out, section = {}, None
    wanted = [k.lower() for k in keys]
    for raw in export_text.splitlines():
        line = raw.strip()
        if line.startswith("[") and line.endswith("]"):
            name = line[1:-1].lower()
            section = name if any(name == k or name.startswith(k + "\\") for k in wanted) else None
        elif section and "=" in line:
            name, data = line.split("=", 1)
            out[(section, name)] = data
    return out


class Soak:
    def __init__(self, program, args, seed):
        self.program = program
        self.args = args
        self.rng = random.Random(seed)
        self.seed = seed
        self.root = tempfile.mkdtemp(prefix="tarsel-soak-%s-" % program)
        self.programs = os.path.join(self.root, "programs")
        self.sanitizer_dir = os.path.join(self.root, "sanitizer")
        os.makedirs(self.sanitizer_dir)
        self.env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.env.update({
            "TARSEL_MACHINE": self.root,
            "QT_QPA_PLATFORM": "offscreen",
            # Reports of sanitizer builds go to files, so a report of any process is found.
            "ASAN_OPTIONS": "detect_leaks=1:quarantine_size_mb=16:log_path=%s/asan"
                            % self.sanitizer_dir,
            "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:log_path=%s/ubsan"
                             % self.sanitizer_dir,
        })
        self.proc = None
        self.log_path = os.path.join(self.root, "%s.out" % program)
        self.port = free_port()
        self.failures = []
        self.figures = {}
        self.counts = {"unplugs": 0, "auth kills": 0, "auth restarts by the soak": 0,
                       "station joins": 0, "station leaves": 0, "range changes": 0,
                       "rssi changes": 0}
        self.rss = []  # (seconds since start, kB)
        self.windows = []  # (start, end, tick requests, board in for all of it)
        self.plugged = True
        self.replugged_at = 0.0
        self.lock = threading.Lock()
        self.t0 = 0.0
        self.stop = threading.Event()

    # --- tools ---
    def run(self, tool, *argv, timeout=60):
        exe = os.path.join(self.programs, "bin", tool)
        r = subprocess.run([exe, "--machine", self.root, *argv], env=self.env, timeout=timeout,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                           errors="replace")
        return r.returncode, r.stdout + r.stderr

    def wlansim(self, *argv):
        return self.run("wlansim", *argv)

    def fail(self, why):
        self.failures.append(why)

    def output(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def await_(self, done, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if done():
                return True
            time.sleep(0.25)
        return done()

    def state(self):
        return self.wlansim("state", str(BOARD))[1]

    # --- set-up ---
    def install(self):
        r = subprocess.run([os.path.join(SOURCE, "scripts", "install"), self.args.bin, self.root],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if r.returncode != 0:
            raise SystemExit("install failed: " + r.stdout)
        # As ./run: the simulator starts and sets up the machine.
        rc, out = self.wlansim("boards")
        if rc != 0:
            raise SystemExit("wlansim boards failed: " + out)
        # One wireless board: with the second one in, linkwell would move to it while the first
        # is out, and the soak would watch a board nobody uses.
        rc, out = self.wlansim("unplug", str(BOARD + 1))
        if rc != 0:
            raise SystemExit("wlansim unplug failed: " + out)

    def start(self):
        exe = os.path.join(self.programs, self.program, self.program)
        argv = [exe] + (["--port", str(self.port)] if self.program == "hubwell" else [])
        if self.program == "linkwell":
            # The site of a hubwell that linkwell might start must not take a fixed port.
            with open(os.path.join(self.root, "machine.ini"), "w") as f:
                f.write("[web]\nport=%d\n" % self.port)
        self.out = open(self.log_path, "w")
        self.proc = subprocess.Popen(argv, env=self.env, stdout=self.out, stderr=subprocess.STDOUT,
                                     stdin=subprocess.DEVNULL, start_new_session=True)

    def linkwell_joined(self):
        s = self.state()
        return "HomeNet" in s and re.search(r"port authorised:\s+yes", s) is not None

    def hubwell_cell(self):
        return re.search(r"cell:\s+\"%s\"" % SOAK_SSID, self.state()) is not None

    def ready(self):
        if self.program == "linkwell":
            if not self.await_(self.linkwell_joined, 90):
                raise SystemExit("linkwell did not join HomeNet:\n" + self.output())
            return
        if not self.await_(lambda: "Finished, clicked here to start AP controller." in
                           self.output(), 120):
            raise SystemExit("hubwell did not start its access point:\n" + self.output())
        # The administration site saves a profile of our own: what must still be stored at the end.
        body = "SSID=%s&Channel=11" % SOAK_SSID
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        conn.request("POST", "/w_ss.asp", body, {
            "Authorization": "Basic " + base64.b64encode(b"ruvok:ruvok").decode(),
            "Content-Type": "application/x-www-form-urlencoded"})
        answer = conn.getresponse()
        page = answer.read().decode(errors="replace")
        if answer.status != 200 or "Settings saved." not in page:
            raise SystemExit("the wireless form was not saved: %d %s" % (answer.status, page))
        if not self.await_(self.hubwell_cell, 30):
            raise SystemExit("the cell did not take the new name:\n" + self.state())

    def profile_keys(self):
        return [CLASS_KEY + "\\%04d" % BOARD, AUTH_KEY]

    def stored_profiles(self):
        rc, text = self.run("wlreg", "export")
        if rc != 0:
            self.fail("wlreg export failed: " + text)
            return {}
        values = registry_values(text, self.profile_keys())
        driver_key = (CLASS_KEY + "\\%04d" % BOARD).lower()
        # Station profiles and policies, the access-point profile, every 802.1X profile; not the
        # driver's own settings, which the programs change as they run.
        keep = {}
        for (section, name), data in values.items():
            value = name.strip('"').lower()
            if section == driver_key and not (value in ("nettoacc", "autocon", "profnum") or
                                              re.fullmatch(r"prof\d+", value)):
                continue
            if section.startswith(driver_key + "\\") and not section.startswith(
                    driver_key + "\\profile\\"):
                continue
            keep[(section, name)] = data
        return keep

    # --- the soak ---
    def unplug(self):
        with self.lock:
            self.plugged = False
        self.wlansim("unplug", str(BOARD))
        self.counts["unplugs"] += 1
        time.sleep(self.rng.uniform(2, 8))
        self.wlansim("replug", str(BOARD))
        with self.lock:
            self.plugged = True
            self.replugged_at = time.monotonic()

    def auth_service(self):
        return os.path.join(self.programs, "linkwell", "Linkwell_Auth")

    def kill_auth(self):
        pids = pids_of(self.auth_service())
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        if pids:
            self.counts["auth kills"] += 1
        time.sleep(self.rng.uniform(0.5, 3))
        # Half of the time the soak starts it again, else linkwell does when it needs it.
        if self.rng.random() < 0.5 and not pids_of(self.auth_service()):
            subprocess.Popen([self.auth_service()], env=self.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                             start_new_session=True)
            self.counts["auth restarts by the soak"] += 1

    def move_network(self):
        ssid = self.rng.choice(NETWORKS)
        self.wlansim("net", "range", ssid, "out")
        self.counts["range changes"] += 1
        time.sleep(self.rng.uniform(1, 6))
        self.wlansim("net", "range", ssid, "in")

    def wander_rssi(self):
        self.wlansim("net", "rssi", self.rng.choice(NETWORKS), str(self.rng.randint(-92, -40)))
        self.counts["rssi changes"] += 1

    def station_change(self):
        present = {line.split()[0] for line in self.wlansim("sta", "list")[1].splitlines() if line}
        mac = self.rng.choice(STATIONS)
        if mac not in present:
            if self.wlansim("sta", "add", mac, "--ssid", SOAK_SSID)[0] == 0:
                self.counts["station joins"] += 1
        elif self.rng.random() < 0.5:
            if self.wlansim("sta", "remove", mac)[0] == 0:
                self.counts["station leaves"] += 1
        else:
            self.wlansim("sta", "range", mac, "out")
            time.sleep(self.rng.uniform(1, 4))
            self.wlansim("sta", "range", mac, "in")
            self.counts["station joins"] += 1

    def actions(self):
        if self.program == "linkwell":
            return [(self.unplug, 1), (self.kill_auth, 2), (self.move_network, 4),
                    (self.wander_rssi, 6)]
        return [(self.unplug, 1), (self.station_change, 8)]

    def chaos(self, end, unplugs=True):
        actions = [(a, w) for a, w in self.actions() if unplugs or a != self.unplug]
        # Every kind of fault at least once, in a random order, then at random by weight.
        first = [a for a, _ in actions]
        self.rng.shuffle(first)
        while time.monotonic() < end and not self.stop.is_set():
            action = first.pop() if first else self.rng.choices(
                [a for a, _ in actions], [w for _, w in actions])[0]
            action()
            time.sleep(self.rng.uniform(0.5, 3))

    def sample(self):
        tick = TICK_OID[self.program]
        self.wlansim("log", "--board", str(BOARD), "--clear")
        start = time.monotonic()
        while not self.stop.wait(SAMPLE_S):
            now = time.monotonic()
            rss = vm_rss_kb(self.proc.pid)
            if rss is not None:
                self.rss.append((now - self.t0, rss))
            with self.lock:
                steady = self.plugged and now - SAMPLE_S - self.replugged_at > SETTLE_S
            rc, log = self.wlansim("log", "--board", str(BOARD), "--clear")
            ticks = sum(1 for line in log.splitlines() if " %s " % tick in line)
            with self.lock:
                steady = steady and self.plugged
            self.windows.append((start - self.t0, now - self.t0, ticks, steady and rc == 0))
            start = now

    def soak(self):
        boards = [str(BOARD)]
        for b in boards:
            self.wlansim("fail", "--rate", str(self.args.rate), "--seed", str(self.seed),
                         "--board", b)
        self.t0 = time.monotonic()
        sampler = threading.Thread(target=self.sample)
        sampler.start()
        try:
            self.chaos(self.t0 + self.args.duration)
            # A tail with the board in for the tick check, the other faults going on: a short
            # run may otherwise have had no window long enough after a replug.
            self.chaos(time.monotonic() + SETTLE_S + 2 * SAMPLE_S + 1, unplugs=False)
        finally:
            self.stop.set()
            sampler.join()
        self.figures["duration s"] = round(time.monotonic() - self.t0)
        # Stopped before it is read, so the count is final.
        for b in boards:
            self.wlansim("fail", "--rate", "0", "--board", b)
        m = re.search(r"random failures:\s+off, (\d+) failed so far", self.state())
        self.figures["failures injected"] = int(m.group(1)) if m else 0
        if not m:
            self.fail("wlansim state shows no injected failures:\n" + self.state())

    # --- afterwards ---
    def recover(self):
        self.wlansim("replug", str(BOARD))  # refused when it is in already
        if self.program == "linkwell":
            # HomeNet (WPA2-PSK, through the authentication service) is the only stored network
            # left in range; OfficeWEP, the second one, would do as well for linkwell.
            for ssid in NETWORKS:
                self.wlansim("net", "range", ssid, "out" if ssid == "OfficeWEP" else "in")
            began = time.monotonic()
            if self.await_(self.linkwell_joined, self.args.recovery):
                self.figures["reconnect s"] = round(time.monotonic() - began, 1)
            else:
                self.fail("linkwell did not join HomeNet again within %d s:\n%s" %
                          (self.args.recovery, self.state()))
            return
        for mac in STATIONS:
            self.wlansim("sta", "remove", mac)
        began = time.monotonic()
        mac = STATIONS[0]
        self.wlansim("sta", "add", mac, "--ssid", SOAK_SSID)

        def up():
            return self.hubwell_cell() and re.search(
                re.escape(mac) + r"\s+associated", self.wlansim("sta", "list")[1]) is not None

        if self.await_(up, self.args.recovery):
            self.figures["cell back s"] = round(time.monotonic() - began, 1)
        else:
            self.fail("hubwell's cell is not back with a station within %d s:\n%s\n%s" %
                      (self.args.recovery, self.state(), self.wlansim("sta", "list")[1]))

    def check_ticks(self):
        steady = [w for w in self.windows if w[3]]
        minutes = sum(w[1] - w[0] for w in steady) / 60
        ticks = sum(w[2] for w in steady)
        self.figures["ticks per minute"] = round(ticks / minutes, 1) if minutes else 0
        self.figures["tick windows"] = "%d of %d with the board in" % (len(steady),
                                                                      len(self.windows))
        # A hang: two windows in a row with the board in and no tick request at all.
        for a, b in zip(steady, steady[1:]):
            if a[2] == 0 and b[2] == 0 and abs(a[1] - b[0]) < 1:
                self.fail("no poll tick from %.0f s to %.0f s" % (a[0], b[1]))
                break
        if not steady:
            self.fail("no window with the board in to measure ticks")

    def check_rss(self):
        if len(self.rss) < 4:
            self.fail("too few RSS samples")
            return
        warm = [kb for t, kb in self.rss if t >= self.args.duration * 0.25]
        if len(warm) < 2:
            warm = [kb for _, kb in self.rss[len(self.rss) // 2:]]
        start, end = warm[0], warm[-1]
        self.figures["RSS kB"] = "%d at start, %d after warm-up, %d at end" % (
            self.rss[0][1], start, end)
        growth = (end - start) * 100.0 / start
        self.figures["RSS growth after warm-up %"] = round(growth, 1)
        if growth > self.args.rss_tolerance:
            self.fail("RSS grew %.1f %% after warm-up (%d kB to %d kB)" % (growth, start, end))

    def check_alive(self):
        if self.proc.poll() is not None:
            self.fail("%s ended with status %s" % (self.program, self.proc.returncode))

    def finish(self):
        self.check_alive()
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                code = self.proc.wait(timeout=90)
                if code != 0:
                    self.fail("%s ended with status %d after SIGTERM" % (self.program, code))
            except subprocess.TimeoutExpired:
                self.fail("%s did not end within 90 s of SIGTERM" % self.program)
                self.proc.kill()
                self.proc.wait()
        for pid in pids_of(self.auth_service()):
            os.kill(pid, signal.SIGTERM)
        self.wlansim("shutdown")
        self.out.close()
        reports = sorted(os.listdir(self.sanitizer_dir))
        for name in reports:
            with open(os.path.join(self.sanitizer_dir, name), errors="replace") as f:
                self.fail("sanitizer report %s:\n%s" % (name, f.read()[:4000]))
        if "AddressSanitizer" in self.output() or "runtime error:" in self.output():
            self.fail("sanitizer report in the program's output")

    def main(self):
        try:
            self.install()
            self.start()
            self.ready()
            before = self.stored_profiles()
            self.figures["stored profile values"] = len(before)
            self.soak()
            self.check_alive()
            self.recover()
            self.check_alive()
            self.check_ticks()
            self.check_rss()
            after = self.stored_profiles()
            if after != before:
                changed = sorted(set(before.items()) ^ set(after.items()))
                self.fail("stored profiles changed: %s" % changed[:10])
            elif not before:
                self.fail("no stored profile to compare")
        except SystemExit as e:
            self.fail(str(e))
        except Exception as e:  # a fault of the soak itself must not leave processes behind
            self.fail("soak error: %r" % e)
        finally:
            if self.proc:
                self.finish()


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--bin", required=True, help="the build's bin folder (what ./run installs)")
    p.add_argument("--duration", type=float, default=600, help="seconds of soak (default 600)")
    p.add_argument("--rate", type=int, default=10, help="per cent of driver requests that fail")
    p.add_argument("--seed", type=int, default=None, help="random seed (default: from the time)")
    p.add_argument("--rss-tolerance", type=float, default=5, help="per cent of RSS growth allowed")
    p.add_argument("--recovery", type=float, default=60, help="seconds allowed to recover")
    p.add_argument("--only", choices=["linkwell", "hubwell"], help="soak one program")
    p.add_argument("--keep", action="store_true", help="keep the machine roots")
    args = p.parse_args()
    args.bin = os.path.abspath(args.bin)
    seed = args.seed if args.seed is not None else int(time.time()) % 100000
    programs = [args.only] if args.only else ["linkwell", "hubwell"]
    soaks = [Soak(name, args, seed + i) for i, name in enumerate(programs)]
    print("soak: %s for %d s, %d %% of driver requests failing, seed %d" %
          (" and ".join(programs), args.duration, args.rate, seed), flush=True)
    threads = [threading.Thread(target=s.main) for s in soaks]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    ok = True
    for s in soaks:
        print("\n%s (machine root %s)" % (s.program, s.root))
        for name, value in list(s.figures.items()) + list(s.counts.items()):
            print("  %-28s %s" % (name + ":", value))
        for why in s.failures:
            ok = False
            print("  FAILED: %s" % why)
        if not s.failures and not args.keep:
            shutil.rmtree(s.root, ignore_errors=True)
    print("\nsoak: %s" % ("passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
