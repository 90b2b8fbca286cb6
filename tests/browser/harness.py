"""What the browser tests of the administration site stand on.

A fresh machine root with the programs installed as ./run installs them (scripts/install),
wlansimd and hubwell started headless from that install on a free port of 127.0.0.1, the
simulator and the registry read through the installed wlansim and wlreg, and chromium driven by
chromedriver with the checks every page gets: no unexpanded tag, no console error, the
stylesheet applied, only the expected answers, and a screenshot a person can open.

Everything started here is stopped by close(), also after a failure.
"""

import base64
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

DRIVER_KEY = ("HKLM\\System\\CurrentControlSet\\Control\\Class\\"
              "{4D36E972-E325-11CE-BFC1-08002BE10318}\\0001")
PROFILE_KEY = DRIVER_KEY + "\\Profile\\AP\\PROF1"

AP_FINISHED = 'balloon="Finished, clicked here to start AP controller." title="Software AP"'
GW_FINISHED = ('balloon="Finished, clicked here to start Gateway controller." '
               'title="Software Gateway"')

# Bounds of the waits for real processes (the sanitizer build starts Qt slowly).
START_SECONDS = 90
STOP_SECONDS = 40


class Failure(AssertionError):
    """A check of a flow that did not hold."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure("%s: expected %r, got %r" % (what, expected, actual))


def await_condition(done, seconds, what, interval=0.1):
    """Polls done() until it gives a true value (returned) or `seconds` pass (a Failure)."""
    end = time.monotonic() + seconds
    while True:
        value = done()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out after %s s waiting for %s" % (seconds, what))
        time.sleep(interval)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


class Machine:
    """A temporary machine root with the built programs installed into it."""

    def __init__(self, source_dir, bin_dir, keep=False):
        self.source_dir = source_dir
        self.bin_dir = bin_dir
        self.keep = keep
        self.root = tempfile.mkdtemp(prefix="tarsel-browser-")
        self.env = dict(os.environ)
        # Headless: no display, Qt offscreen, so the programs print their tray lines.
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.env["TARSEL_MACHINE"] = self.root
        self.env["QT_QPA_PLATFORM"] = "offscreen"
        self.env["TARSEL_TRACE"] = os.path.join(self.root, "trace.log")

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def install(self):
        done = subprocess.run([os.path.join(self.source_dir, "scripts", "install"), self.bin_dir,
                               self.root], env=self.env, capture_output=True, text=True)
        check(done.returncode == 0, "scripts/install failed: %s%s" % (done.stdout, done.stderr))

    def tool(self, name, *args, ok=True):
        """Runs an installed tool of programs/bin; its standard output."""
        done = subprocess.run([self.path("programs", "bin", name), *args], env=self.env,
                              capture_output=True, text=True, timeout=60)
        if ok:
            check(done.returncode == 0, "%s %s failed (%d): %s%s" %
                  (name, " ".join(args), done.returncode, done.stdout, done.stderr))
        return done.stdout

    def wlansim(self, *args, ok=True):
        return self.tool("wlansim", *args, ok=ok)

    def wlreg(self, *args, ok=True):
        return self.tool("wlreg", *args, ok=ok)

    def registry_values(self, key):
        """The values of a registry key as {name: text} (as `wlreg query` prints them)."""
        out = self.wlreg("query", key, ok=False)
        values = {}
        for line in out.splitlines():
            m = re.match(r"^    (.+?)    (REG_\w+)(?:    (.*))?$", line)
            if m:
                values[m.group(1)] = m.group(3) or ""
        return values

    def profile(self):
        """The access-point profile of the first board (driver key "Profile\\AP\\PROF1")."""
        return self.registry_values(PROFILE_KEY)

    def state(self):
        """`wlansim state 1` as {name: value}."""
        values = {}
        for line in self.wlansim("state", "1").splitlines():
            m = re.match(r"^  ([^:]+):\s*(.*)$", line)
            if m:
                values[m.group(1).strip()] = m.group(2)
        return values

    def stations(self):
        """`wlansim sta list` as {MAC: "associated ..." or "refused: REASON"}."""
        out = {}
        for line in self.wlansim("sta", "list").splitlines():
            parts = line.split(None, 1)
            if len(parts) == 2:
                out[parts[0].upper()] = parts[1].strip()
        return out

    def addresses(self):
        """`wlansim ip` as {connection name: (address, mask, gateway, "DHCP" or "static")}."""
        out = {}
        for line in self.wlansim("ip").splitlines():
            m = re.match(r"^\d{4}\s+(.+?)\s+(\S+)\s+(\S+)\s+gateway (\S+)\s+(\S+)\s*$", line)
            if m:
                out[m.group(1)] = (m.group(2), m.group(3), m.group(4), m.group(5))
        return out

    def board_mac(self):
        for line in self.wlansim("boards").splitlines():
            if line.startswith("0001 "):
                return re.search(r"([0-9A-F]{2}(?::[0-9A-F]{2}){5})", line).group(1)
        raise Failure("board 0001 is missing from `wlansim boards`")

    def daemon_pid(self):
        pids = re.findall(r"\(pid (\d+)\)", read_text(self.path("run", "wlansimd.log")))
        return int(pids[-1]) if pids else 0

    def programs_running(self):
        """Pids of live processes that run a program installed in this machine root."""
        programs = os.path.realpath(self.path("programs"))
        system = os.path.realpath(self.path("system"))
        pids = []
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            try:
                exe = os.readlink("/proc/%s/exe" % name)
                with open("/proc/%s/stat" % name) as f:
                    zombie = f.read().rsplit(")", 1)[1].split()[0] == "Z"
            except (OSError, IndexError):
                continue
            if not zombie and (exe.startswith(programs + "/") or exe.startswith(system + "/")):
                pids.append(int(name))
        return pids

    def close(self):
        """Stops the simulator and whatever still runs from this install; removes the root."""
        if os.path.isdir(self.root):
            pid = self.daemon_pid()
            subprocess.run([self.path("programs", "bin", "wlansim"), "shutdown"], env=self.env,
                           capture_output=True, timeout=30)
            if pid:
                try:
                    await_condition(lambda: not process_alive(pid), 10, "wlansimd to end")
                except Failure:
                    kill_pid(pid)
            for pid in self.programs_running():
                kill_pid(pid)
        if self.keep:
            print("machine root kept: %s" % self.root)
        else:
            shutil.rmtree(self.root, ignore_errors=True)


def process_alive(pid):
    try:
        os.kill(pid, 0)
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def kill_pid(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except OSError:
        pass


class Hubwell:
    """The installed hubwell, started headless on `port`; its output in <root>/run/hubwell.log."""

    def __init__(self, machine, port):
        self.machine = machine
        self.port = port
        self.program = machine.path("programs", "hubwell", "hubwell")
        self.log_path = machine.path("run", "hubwell.log")
        os.makedirs(os.path.dirname(self.log_path), exist_ok=True)
        self.log = open(self.log_path, "ab")
        # Its own process group, so everything it starts goes with it at the end.
        self.process = subprocess.Popen([self.program, "--port", str(port)], cwd=machine.root,
                                        env=machine.env, stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=subprocess.STDOUT,
                                        start_new_session=True)

    def output(self):
        return read_text(self.log_path)

    def mark(self):
        return len(self.output())

    def await_text(self, text, since=0, seconds=START_SECONDS):
        def seen():
            check(self.process.poll() is None or text in self.output()[since:],
                  "hubwell ended (status %s) before %r:\n%s" %
                  (self.process.poll(), text, self.output()[since:]))
            return text in self.output()[since:]
        try:
            await_condition(seen, seconds, "hubwell to print %r" % text, 0.2)
        except Failure as e:
            raise Failure("%s\nhubwell's output:\n%s" % (e, self.output()[since:]))

    def command(self, number):
        """Posts a menu command to the running hubwell (`hubwell --command N`)."""
        done = subprocess.run([self.program, "--command", str(number)], env=self.machine.env,
                              capture_output=True, text=True, timeout=60)
        check(done.returncode == 0,
              "hubwell --command %d failed: %s%s" % (number, done.stdout, done.stderr))

    def answers(self, seconds=5):
        """Whether the site answers a request (any status) within `seconds`."""
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=seconds) as s:
                s.settimeout(seconds)
                s.sendall(b"GET /style.css HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n")
                return s.recv(16).startswith(b"HTTP/")
        except OSError:
            return False

    def fetch(self, page, user=None, password=None, seconds=30):
        """GETs a page of the site outside the browser (with Basic credentials when a user is
        given): (status, {lower-cased header: value}, body bytes)."""
        import http.client
        headers = {}
        if user is not None:
            token = base64.b64encode(("%s:%s" % (user, password or "")).encode("utf-8"))
            headers["Authorization"] = "Basic " + token.decode("ascii")
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=seconds)
        try:
            connection.request("GET", "/" + page.lstrip("/"), headers=headers)
            response = connection.getresponse()
            body = response.read()
            return (response.status, {k.lower(): v for k, v in response.getheaders()}, body)
        finally:
            connection.close()

    def health(self):
        """None while hubwell runs and its site answers; else what is wrong, with the end of
        its output."""
        status = self.process.poll()
        if status is not None:
            problem = "hubwell ended with status %d" % status
        elif not self.answers():
            problem = "hubwell's site does not answer within 5 s (hung)"
        else:
            return None
        return "%s; the end of its output:\n%s" % (problem, self.output()[-3000:])

    def sanitizer_reports(self):
        out = self.output()
        return [line for line in out.splitlines()
                if "ERROR: AddressSanitizer" in line or "ERROR: LeakSanitizer" in line
                or "runtime error:" in line]

    def stop(self):
        """SIGTERM (the stop sequence), then SIGKILL for the process group; the exit status."""
        if self.log.closed:
            return self.process.returncode
        if self.process.poll() is None:
            try:
                self.process.send_signal(signal.SIGTERM)
                self.process.wait(STOP_SECONDS)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except OSError:
            pass
        try:
            status = self.process.wait(10)
        except subprocess.TimeoutExpired:
            status = None
        self.log.close()
        return status


ZBARIMG = "/usr/bin/zbarimg"


def read_qr_code(png, scratch_dir):
    """The text Debian's zbarimg (zbar-tools) reads in a PNG picture; None when it is not
    installed."""
    if not os.access(ZBARIMG, os.X_OK):
        return None
    path = os.path.join(scratch_dir, "qr-read.png")
    with open(path, "wb") as f:
        f.write(png)
    done = subprocess.run([ZBARIMG, "--raw", "-q", "--nodbus", path], capture_output=True,
                          timeout=60)
    check(done.returncode == 0, "zbarimg read no code in %s (%d): %s" %
          (path, done.returncode, done.stderr.decode("utf-8", "replace")))
    return done.stdout.decode("utf-8", "replace").rstrip("\r\n")


class ForeignSite:
    """Another origin on 127.0.0.1 (a port of its own) serving fixed pages, as a site the user
    visits while the browser holds the administration site's credentials. It stops with
    close()."""

    def __init__(self, pages):
        import http.server
        import threading

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = pages.get(self.path.split("?")[0])
                self.send_response(200 if body is not None else 404)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.end_headers()
                if body is not None:
                    self.wfile.write(body.encode("utf-8"))

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = "http://127.0.0.1:%d" % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(10)


# The walk over the top document and every frame's document; `docs` is the list of documents.
_DOCS_JS = """
const docs = [];
(function walk(w) {
  try { docs.push(w.document); } catch (e) { return; }
  for (let i = 0; i < w.frames.length; i++) walk(w.frames[i]);
})(window);
"""

# Per document: its URL, readiness, an unexpanded tag in its markup, and whether a rule of a
# linked stylesheet gives an element of the document its declared value (compared with a probe
# element carrying that value inline) that differs from the value without the rule.
_INSPECT_JS = _DOCS_JS + """
function cssApplied(doc) {
  if (!doc.body || doc.body.tagName === 'FRAMESET') return {needed: false};
  const sheets = Array.from(doc.styleSheets).filter(s => s.href);
  if (!sheets.length) return {needed: true, ok: false, why: 'no stylesheet linked'};
  const view = doc.defaultView;
  let rulesSeen = 0;
  for (const sheet of sheets) {
    let rules;
    try { rules = sheet.cssRules; } catch (e) { continue; }
    for (const rule of rules) {
      if (rule.type !== 1) continue;
      rulesSeen++;
      let elements;
      try { elements = doc.querySelectorAll(rule.selectorText); } catch (e) { continue; }
      for (const el of Array.from(elements).slice(0, 3)) {
        const parent = el.parentElement || el;
        for (let i = 0; i < rule.style.length; i++) {
          const prop = rule.style[i];
          if (prop.startsWith('--')) continue;
          const actual = view.getComputedStyle(el).getPropertyValue(prop);
          const probe = doc.createElement('x-probe');
          parent.appendChild(probe);
          const plain = view.getComputedStyle(probe).getPropertyValue(prop);
          probe.style.setProperty(prop, rule.style.getPropertyValue(prop));
          const wanted = view.getComputedStyle(probe).getPropertyValue(prop);
          probe.remove();
          if (actual === wanted && wanted !== plain) {
            return {needed: true, ok: true, sheet: sheet.href, selector: rule.selectorText,
                    prop: prop, value: actual};
          }
        }
      }
    }
  }
  return {needed: true, ok: false,
          why: 'no rule of ' + sheets.map(s => s.href).join(', ') + ' (' + rulesSeen +
               ' style rules) gives an element its value'};
}
const origin = arguments[0];
return docs.map(d => {
  if (!d.URL.replace(/^http:\/\/[^@\/]*@/, 'http://').startsWith(origin + '/')) {
    return {url: d.URL, ready: d.readyState, tag: null, css: null, foreign: true};
  }
  const html = d.documentElement ? d.documentElement.outerHTML : '';
  const at = Math.max(html.indexOf('<%'), html.indexOf('&lt;%'));
  return {url: d.URL, ready: d.readyState,
          tag: at >= 0 ? html.substr(Math.max(0, at - 60), 140) : null,
          css: d.readyState === 'complete' ? cssApplied(d) : null};
});
"""

# Console messages that belong to an answer a flow expects to be refused.
_REFUSED_LOAD = re.compile(r"status of 401|status of 403")


class Browser:
    """Chromium (headless, fresh profile) through chromedriver on the site at 127.0.0.1:port."""

    def __init__(self, port, shots_dir, profile_dir):
        if not (os.access(CHROMIUM, os.X_OK) and os.access(CHROMEDRIVER, os.X_OK)):
            raise Failure("%s or %s is missing: the browser tests need Debian's chromium and "
                          "chromium-driver (scripts/setup-deps installs them)" %
                          (CHROMIUM, CHROMEDRIVER))
        try:
            from selenium import webdriver
            from selenium.webdriver.chrome.service import Service
        except ImportError as e:
            raise Failure("selenium is missing for %s (%s): the browser tests need Debian's "
                          "python3-selenium (scripts/setup-deps installs it)" %
                          (sys.executable, e))
        self.port = port
        self.origin = "http://127.0.0.1:%d" % port
        self.shots_dir = shots_dir
        self.shot_number = 0
        self.verbose = bool(os.environ.get("TARSEL_BROWSER_VERBOSE"))
        self.user = "ruvok"
        self.password = "ruvok"
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for arg in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage",
                    "--window-size=1280,900", "--user-data-dir=" + profile_dir,
                    "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                    "--disable-background-networking", "--disable-sync",
                    "--disable-component-update", "--password-store=basic"):
            options.add_argument(arg)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        self.driver = webdriver.Chrome(service=Service(executable_path=CHROMEDRIVER),
                                       options=options)
        self.driver.set_page_load_timeout(30)
        self.driver.set_script_timeout(30)
        self.seen = []
        self.documents = {}
        self.drain()

    def close(self):
        try:
            self.driver.quit()
        except Exception:  # the browser may be gone already
            pass

    # ---- addresses ----

    def url(self, page, user=None, password=None):
        """The page's URL; with credentials in it when a user or password is given."""
        if user is None and password is None:
            return "%s/%s" % (self.origin, page.lstrip("/"))
        user = self.user if user is None else user
        password = self.password if password is None else password
        safe = "!$&'()*+,;=-._~"  # what userinfo may hold as it is
        return "http://%s:%s@127.0.0.1:%d/%s" % (urllib.parse.quote(user, safe=safe),
                                                 urllib.parse.quote(password, safe=safe),
                                                 self.port, page.lstrip("/"))

    # ---- what happened since the last look ----

    def drain(self):
        """Forgets the logs gathered so far."""
        self.poll()
        self.seen = []
        self.driver.get_log("browser")

    def poll(self):
        """Takes the answers of this site from the browser's network log: each is kept for
        responses(), and the last document of each frame for document_body()."""
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] != "Network.responseReceived":
                continue
            params = message["params"]
            response = params["response"]
            plain = re.sub(r"^http://[^@/]*@", "http://", response["url"])
            if not plain.startswith(self.origin + "/"):
                continue
            answer = {"url": plain[len(self.origin):], "status": response["status"],
                      "type": params.get("type", ""), "id": params["requestId"],
                      "frame": params.get("frameId"),
                      "headers": {k.lower(): v for k, v in response["headers"].items()}}
            self.seen.append(answer)
            if answer["type"] == "Document":
                self.documents[answer["frame"]] = answer

    def responses(self):
        """Answers of this site since the last look: dicts of url, status, type, id, frame,
        headers."""
        self.poll()
        out, self.seen = self.seen, []
        return out

    def document_body(self):
        """The bytes the server sent for the document of the top window (None when unknown)."""
        self.poll()
        top = self.driver.execute_cdp_cmd("Page.getFrameTree", {})["frameTree"]["frame"]["id"]
        answer = self.documents.get(top)
        return self.body_of(answer) if answer else None

    def body_of(self, response):
        try:
            body = self.driver.execute_cdp_cmd("Network.getResponseBody",
                                               {"requestId": response["id"]})
        except Exception:  # evicted or not kept by the browser
            return None
        if body.get("base64Encoded"):
            return base64.b64decode(body["body"]).decode("latin-1")
        return body["body"]

    # ---- navigation ----

    def open(self, page, user=None, password=None):
        """Navigates the top window to a page (with the current credentials by default)."""
        if user is None and password is None:
            self.driver.get(self.url(page, self.user, self.password))
        else:
            self.driver.get(self.url(page, user, password))
        self.await_loaded()

    def await_loaded(self, seconds=30):
        def loaded():
            states = self.driver.execute_script(
                _DOCS_JS + "return docs.map(d => d.readyState);")
            return all(s == "complete" for s in states)
        await_condition(loaded, seconds, "every frame to finish loading")

    def submit(self, element, seconds=60, key=None):
        """Clicks a submit control (or types `key` into a field of the form) and waits for the
        answer page."""
        from selenium.common.exceptions import StaleElementReferenceException, WebDriverException
        from selenium.webdriver.support.ui import WebDriverWait
        html = self.driver.find_element("tag name", "html")
        if key is None:
            element.click()
        else:
            element.send_keys(key)

        def replaced(_driver):
            # The old document is gone once its root element is. Chromium reports a root that
            # went away in the middle of the question as an inspector error, not as staleness.
            try:
                html.is_enabled()
                return False
            except StaleElementReferenceException:
                return True
            except WebDriverException as e:
                if "does not belong to the document" in str(e):
                    return True
                raise
        WebDriverWait(self.driver, seconds).until(replaced)
        self.await_loaded(seconds)

    # ---- the checks every page gets ----

    def check_page(self, name, allow_refused=False, expect_status=None):
        """Checks the window as it is now, then saves a screenshot NN-name.png.

        Every answer of the site since the last look has the expected status (200/304, or a
        refusal when allowed), no document, style sheet or script contains an unexpanded tag,
        no favicon was asked for, the console has no error, and every document with a body has
        a rule of its stylesheet applied. Returns the answers.
        """
        self.await_loaded()
        problems = []
        responses = self.responses()
        for r in responses:
            okay = (200, 304) + ((401, 403) if allow_refused else ())
            if expect_status is not None:
                okay = okay + (expect_status,)
            if r["status"] not in okay:
                problems.append("%s answered %d" % (r["url"], r["status"]))
            if r["url"].lower().startswith("/favicon"):
                problems.append("the page asked for %s" % r["url"])
            if r["status"] == 200 and r["type"] in ("Document", "Stylesheet", "Script", "XHR",
                                                     "Fetch"):
                body = self.body_of(r)
                if body is not None and "<%" in body:
                    at = body.index("<%")
                    problems.append("unexpanded tag in %s: %r" % (r["url"], body[at - 40:at + 60]))
        for doc in self.driver.execute_script(_INSPECT_JS, self.origin):
            if self.verbose and doc["css"] and doc["css"].get("ok"):
                css = doc["css"]
                print("  %s: %s { %s: %s } of %s" % (doc["url"], css["selector"], css["prop"],
                                                    css["value"], css["sheet"]))
            if doc["tag"]:
                problems.append("unexpanded tag in %s: %r" % (doc["url"], doc["tag"]))
            css = doc["css"]
            if css and css["needed"] and not css["ok"]:
                problems.append("CSS not applied in %s: %s" % (doc["url"], css["why"]))
        for entry in self.driver.get_log("browser"):
            if entry["level"] != "SEVERE":
                continue
            if allow_refused and _REFUSED_LOAD.search(entry["message"]):
                continue
            problems.append("console: %s" % entry["message"])
        self.screenshot(name)
        check(not problems, "page %s:\n  %s" % (name, "\n  ".join(problems)))
        return responses

    def screenshot(self, name):
        self.shot_number += 1
        path = os.path.join(self.shots_dir, "%02d-%s.png" % (self.shot_number, name))
        self.driver.save_screenshot(path)
        return path
