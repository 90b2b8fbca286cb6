#!/usr/bin/python3
"""The administration site in a real browser.

A fresh machine root gets the programs as ./run installs them; wlansimd and hubwell run headless
on a free port of 127.0.0.1, and chromium (through chromedriver) uses the site as a person
would: it logs in, reads the status, changes the network name and channel, switches WEP on and
off, sets thresholds and rate, keeps a MAC allow list while stations try to join, disconnects
and blocks stations on the station page and reads the status page's QR code, changes the
password, runs the wizard, sets a static address and goes back to DHCP, logs out and in again,
resets the defaults and finally uses the gateway mode's pages. A keyboard walk tabs through
form pages and checks that each control is reached, named for assistive technology and shown
with a focus outline. Every flow checks the pages and
what the simulator and the registry then hold, and leaves screenshots in the shots folder.

    /usr/bin/python3 tests/browser/site_test.py --source . --bin build/test/bin \
        --shots build/test/browser-shots [--flows login_and_status,ssid_and_channel]

TARSEL_BROWSER_KEEP=1 keeps the machine root (its path is printed); TARSEL_BROWSER_VERBOSE=1
prints the style rule found applied on each page.
"""

import argparse
import os
import re
import shutil
import sys
import tempfile
import time
import traceback

# The harness beside this file, imported without leaving compiled files in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import (AP_FINISHED, DRIVER_KEY, GW_FINISHED, Browser, Failure, ForeignSite,
                     Hubwell, Machine, await_condition, check, check_equal, free_port,
                     read_qr_code)

try:
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select
except ImportError:  # Browser() says what is missing
    ActionChains = By = Keys = Select = None

# A network name that needs escaping in every place it is shown: quotes and markup characters.
ODD_SSID = "Tom's \"Lab\" <&>"
STATION_A = "02:5A:00:00:00:0A"
STATION_B = "02:5A:00:00:00:0B"
STATION_WEP = "02:5A:00:00:00:0C"
STATION_GW = "02:5A:00:00:00:0D"
# The station page's two: one is disconnected (and comes back), one is blocked.
STATION_DROP = "02:5A:00:00:00:1A"
STATION_BLOCK = "02:5A:00:00:00:1B"
# A password with characters that a form sends percent-encoded.
NEW_PASSWORD = "s3cret&plus+x!"
WEP_KEY1 = "abcde"          # ASCII, 64-bit
WEP_KEY2 = "0123456789"     # hexadecimal, 64-bit
WIZARD_SSID = "Wizard Net"
WIZARD_KEY = "C0FFEE1234"   # hexadecimal, 64-bit
# Form URLs that change something without any field: no menu may link to them.
FORM_ONLY_URLS = ("resetdefault.asp", "ip.asp")
# How long a change may take to reach the simulator (the driver restarts on some changes).
SETTLE_SECONDS = 20


def page_pattern(text):
    """A pattern the answer made from a page file matches: the file's body (after its header
    block) with each tag and the form-message marker standing for any text, and the quote
    before a tag for either quote (the SSID tag turns it into a single quote)."""
    body = re.split(r"\r?\n\r?\n", text, 1)[-1]
    parts = re.split(r'("?<%.*?%>|<!--form-message-->)', body, flags=re.S)
    pattern = ""
    for i, part in enumerate(parts):
        if i % 2 == 0:
            pattern += re.escape(part)
        else:
            pattern += ("[\"']" if part.startswith('"') else "") + "(?:.*?)"
    return re.compile(pattern, re.S)


class Site:
    """The browser on the site, with what the flows share: the machine, hubwell, the menu."""

    def __init__(self, machine, hubwell, browser):
        self.machine = machine
        self.hubwell = hubwell
        self.browser = browser
        self.driver = browser.driver
        self.gateway = False
        self.secrets = [NEW_PASSWORD, WEP_KEY1, WEP_KEY2, WIZARD_KEY]

    # ---- finding things on the page ----

    def elements(self, name):
        return self.driver.find_elements(By.NAME, name)

    def element(self, name):
        found = self.elements(name)
        check(found, "the page %s has no field named %r" % (self.path(), name))
        return found[0]

    def path(self):
        url = self.driver.current_url
        return re.sub(r"^http://[^/]*", "", url)

    def text(self):
        return self.driver.find_element(By.TAG_NAME, "body").text

    def value(self, name):
        return self.element(name).get_property("value")

    def selected(self, name):
        """The value of the chosen option of a select, or of the checked radio of a group."""
        found = self.elements(name)
        check(found, "the page %s has no field named %r" % (self.path(), name))
        found = [e for e in found if e.is_displayed()] or found
        if found[0].tag_name == "select":
            return found[0].get_property("value")
        for e in found:
            if e.get_property("checked"):
                return e.get_property("value")
        return None

    def set_field(self, name, value):
        """Types into a text field, picks an option of a select, or checks a radio/checkbox."""
        found = self.elements(name)
        check(found, "the page %s has no field named %r" % (self.path(), name))
        # The control a person sees (a page may keep a hidden twin of a field).
        shown = [e for e in found if e.is_displayed()]
        first = (shown or found)[0]
        kind = (first.get_attribute("type") or "").lower()
        if first.tag_name == "select":
            select = Select(first)
            for index, option in enumerate(select.options):
                if option.get_property("value") == value:
                    select.select_by_index(index)
                    return
            raise Failure("the select %r of %s has no option %r (it has %r)" %
                          (name, self.path(), value,
                           [o.get_property("value") for o in select.options]))
        if kind in ("radio", "checkbox"):
            for e in (shown or found):
                if e.get_property("value") == value:
                    if not e.get_property("checked"):
                        self.click(e)
                    return
            raise Failure("the field %r of %s has no %s with value %r" %
                          (name, self.path(), kind, value))
        first.clear()
        first.send_keys(value)
        check(first.get_property("value") == value,
              "the field %r of %s took %r instead of %r" %
              (name, self.path(), first.get_property("value"), value))

    def click(self, element):
        """A click as a person makes it, on a control scrolled into view."""
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", element)
        element.click()

    def form_for(self, action, field=None):
        """The form of the page whose action names the form URL `action` (and that holds a
        field named `field`, when given)."""
        for form in self.driver.find_elements(By.TAG_NAME, "form"):
            target = (form.get_attribute("action") or "").split("?", 1)[0]
            if target.rsplit("/", 1)[-1] != action:
                continue
            if field is None or form.find_elements(By.NAME, field):
                return form
        raise Failure("the page %s has no form whose action is %s%s (forms: %r)" %
                      (self.path(), action, " with a field %s" % field if field else "",
                       [f.get_attribute("action") for f in
                        self.driver.find_elements(By.TAG_NAME, "form")]))

    def submit_button(self, form, label=None):
        """A submit control of `form` (the one whose text or value matches `label`)."""
        buttons = form.find_elements(
            By.CSS_SELECTOR, "button:not([type]), button[type=submit], input[type=submit]")
        buttons += [b for b in self.driver.find_elements(
            By.CSS_SELECTOR, "button[form], input[type=submit][form]")
            if b.get_attribute("form") == form.get_attribute("id")]
        check(buttons, "the form %s of %s has no submit button" %
              (form.get_attribute("action"), self.path()))
        if label is None:
            return buttons[0]
        pattern = re.compile(label, re.I)
        for b in buttons:
            if pattern.search(b.text or "") or pattern.search(b.get_property("value") or ""):
                return b
        raise Failure("the form %s of %s has no button labelled %s (it has %r)" %
                      (form.get_attribute("action"), self.path(), label,
                       [b.text or b.get_property("value") for b in buttons]))

    def send(self, action, label=None, field=None):
        """Sends the form of `action` with its submit button; waits for the answer page."""
        form = self.form_for(action, field)
        button = self.submit_button(form, label)
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", button)
        self.browser.submit(button)

    def facts(self):
        """The label and value pairs the page shows (dt/dd of definition lists, th/td of
        table rows), as text."""
        return self.driver.execute_script("""
            const out = [];
            for (const dt of document.querySelectorAll('dt')) {
              const dd = dt.nextElementSibling;
              if (dd && dd.tagName === 'DD') out.push([dt.innerText.trim(), dd.innerText.trim()]);
            }
            for (const tr of document.querySelectorAll('tr')) {
              const th = tr.querySelector('th'), td = tr.querySelector('td');
              if (th && td) out.push([th.innerText.trim(), td.innerText.trim()]);
            }
            return out;""")

    def message(self):
        """The form's message on an answer page: ("ok"|"err", text), or (None, "")."""
        for kind in ("err", "ok"):
            found = self.driver.find_elements(By.CSS_SELECTOR, ".msg." + kind)
            if found:
                return kind, found[0].text
        return None, ""

    def answer_page(self):
        """The page file of the html folder the document of the window was made from (an
        answer page may differ from the address it answers)."""
        body = self.browser.document_body()
        check(body is not None, "the browser kept no answer for %s" % self.path())
        folder = self.machine.path("programs", "hubwell", "html")
        for name in sorted(os.listdir(folder)):
            if name.endswith(".asp"):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    if page_pattern(f.read()).fullmatch(body):
                        return name
        return "(none of the html folder, at %s)" % self.path()

    def expect_answer(self, answer_page, what):
        check_equal(self.answer_page(), answer_page, "the answer page of " + what)

    def expect_saved(self, answer_page, what):
        self.expect_answer(answer_page, what)
        kind, text = self.message()
        check(kind == "ok", "the answer page of %s says %r (%s), not that it was saved" %
              (what, text, kind))

    # ---- the site's shell and menu ----

    def home(self):
        return "indexG.asp" if self.gateway else "index.asp"

    def links(self):
        """Links of the top document and all its frames: (text, href path, frame path)."""
        return self.driver.execute_script("""
            const out = [];
            (function walk(w, at) {
              let d; try { d = w.document; } catch (e) { return; }
              for (const a of d.querySelectorAll('a[href]')) {
                out.push([a.textContent.trim(), a.getAttribute('href'), at]);
              }
              for (let i = 0; i < w.frames.length; i++) walk(w.frames[i], at.concat([i]));
            })(window, []);
            return out;""")

    def menu(self):
        """The menu page's links {href: text}, read from the menu page itself."""
        menu_page = "w_menu.asp"
        self.browser.open(menu_page)
        self.browser.check_page("menu")
        links = {}
        for text, href, _ in self.links():
            if href and not href.startswith(("#", "javascript:", "http:", "https:", "mailto:")):
                links[href.lstrip("/").split("?", 1)[0]] = text
        check(links, "the menu page %s has no links" % menu_page)
        return links

    def menu_page(self, pattern, what):
        """The page of the menu link whose address or text matches `pattern`."""
        links = self.menu()
        regex = re.compile(pattern, re.I)
        for href, text in links.items():
            if regex.search(href) or regex.search(text):
                return href
        raise Failure("the menu has no link to %s (links: %r)" % (what, links))

    def login(self, password=None):
        """Opens the shell with the credentials in the address; it must answer 200."""
        self.browser.drain()
        if password is not None:
            self.browser.password = password
        self.browser.open(self.home(), self.browser.user, self.browser.password)
        responses = self.browser.check_page("login")
        statuses = [r["status"] for r in responses if r["url"] == "/" + self.home()]
        check(statuses and statuses[-1] == 200,
              "%s with %s:%s answered %r" % (self.home(), self.browser.user,
                                             self.browser.password, statuses))

    def expect_refused(self, page, user=None, password=None, realm=None):
        """Opens a page (with the given or the browser's own credentials); it must be 401."""
        self.browser.drain()
        if user is None and password is None:
            self.driver.get(self.browser.url(page))
        else:
            self.driver.get(self.browser.url(page, user, password))
        self.browser.await_loaded()
        responses = self.browser.check_page("refused-" + page.split(".")[0],
                                            allow_refused=True)
        answers = [r for r in responses if r["url"] == "/" + page]
        check(answers and answers[-1]["status"] == 401,
              "%s was not refused: answers %r" % (page, [(r["url"], r["status"])
                                                         for r in responses]))
        if realm:
            check_equal(answers[-1]["headers"].get("www-authenticate"),
                        'Basic realm="%s"' % realm, "the realm of the refusal")

    # ---- the simulator ----

    def await_state(self, name, predicate, what, seconds=SETTLE_SECONDS):
        last = {}

        def holds():
            last["state"] = self.machine.state()
            return predicate(last["state"].get(name, ""))
        try:
            await_condition(holds, seconds, what, 0.25)
        except Failure:
            raise Failure("%s: `wlansim state 1` %s is %r" %
                          (what, name, last.get("state", {}).get(name)))
        return last["state"]

    def await_station(self, mac, status_prefix, seconds=SETTLE_SECONDS):
        last = {}

        def holds():
            last["list"] = self.machine.stations()
            return last["list"].get(mac, "").startswith(status_prefix)
        try:
            await_condition(holds, seconds, "%s to be %s" % (mac, status_prefix), 0.25)
        except Failure:
            raise Failure("station %s: expected %r, `wlansim sta list` says %r" %
                          (mac, status_prefix, last.get("list", {}).get(mac)))

    def ssid(self):
        return self.machine.profile().get("SSID", "")


def sim_ssid(ssid):
    """An SSID as `wlansim state` prints it."""
    out = "".join(c if 0x20 <= ord(c) < 0x7F and c != "\\" else "\\x%02X" % ord(c)
                  for c in ssid)
    return '"%s"' % out


# ---------------------------------------------------------------------------------------------
# The flows, in the order they run; each starts from what the ones before left.


def login_and_status(site):
    machine, browser = site.machine, site.browser
    # Without credentials the shell is refused with the access point's realm.
    site.expect_refused("index.asp", realm="Wireless Access Point")
    site.login()
    # The shell shows the menu: links to the wireless pages, in the shell or a frame of it.
    hrefs = [href for _, href, _ in site.links()]
    check(any(h.rstrip("/").endswith("w_ss.asp") for h in hrefs),
          "the shell (and its frames) has no link to w_ss.asp: %r" % hrefs)
    # A menu link opens its page inside the shell.
    click_link(site, "w_ss.asp")
    browser.check_page("shell-basics")
    check("TARSEL" in frame_values(site, "SSID"),
          "the shell does not show w_ss.asp with the network name: %r" %
          frame_values(site, "SSID"))

    # Every page the menu names opens and passes the page checks; none of them is a form URL
    # that changes something whatever it is sent.
    links = site.menu()
    for href, text in sorted(links.items()):
        check(href not in FORM_ONLY_URLS, "the menu links to %s (%r), which changes the access "
              "point when it is opened" % (href, text))
        if "logout" in href.lower() or not href.endswith(".asp"):
            continue
        browser.open(href)
        browser.check_page("menu-" + href.split(".")[0])

    # The status page against the simulator, with a station associated.
    check_equal(machine.state().get("cell"), '"TARSEL" channel 6', "the cell after the start")
    machine.wlansim("sta", "add", STATION_A, "--ssid", "TARSEL")
    site.await_station(STATION_A, "associated")
    status_against_state(site, "status", "Network Bridge")
    machine.wlansim("sta", "remove", STATION_A)


def status_against_state(site, shot, connection):
    """Opens the status page and compares what it shows with `wlansim state 1`, the board's
    MAC address and the address of `connection` in `wlansim ip`."""
    machine, browser = site.machine, site.browser
    browser.open(site.menu_page(r"status", "the status page"))
    browser.check_page(shot)
    facts = site.facts()
    state = machine.state()

    def fact(label):
        found = [value for name, value in facts if re.search(label, name, re.I)]
        check(found, "the status page shows no %s: %r" % (label, facts))
        return found[0]
    ssid = state["SSID"][1:-1]
    check_equal(fact(r"SSID|network name").strip("'\""), ssid, "the status page's network name")
    check_equal(fact(r"^channel"), state["channel"].split()[0], "the status page's channel")
    check_equal(fact(r"WEP").upper(), "OFF" if state["WEP status"].startswith("1") else "ON",
                "the status page's WEP")
    check_equal(fact(r"authentication"), {"0": "Open System", "1": "Shared Authentication"}.get(
        state["authentication mode"].split()[0], "Auto"), "the status page's authentication")
    check_equal(fact(r"RTS").split()[0], state["RTS threshold"], "the status page's RTS threshold")
    check_equal(fact(r"fragment").split()[0], state["fragmentation threshold"],
                "the status page's fragmentation threshold")
    associated = state["associated stations"]
    check_equal(fact(r"associated|stations"),
                "0" if associated == "none" else associated.split(":")[0],
                "the status page's associated stations")
    check_equal(fact(r"MAC").upper(), machine.board_mac().upper(), "the status page's MAC address")
    address = machine.addresses().get(connection)
    check(address, "`wlansim ip` has no %s: %r" % (connection, machine.addresses()))
    check_equal(fact(r"IP address"), address[0], "the status page's IP address (%s)" % connection)
    check_equal(fact(r"mask"), address[1], "the status page's subnet mask (%s)" % connection)


def ssid_and_channel(site):
    machine, browser = site.machine, site.browser
    browser.open("w_ss.asp")
    browser.check_page("basics")
    check_equal(site.value("SSID"), "TARSEL", "the SSID field")
    check_equal(site.selected("Channel"), "6", "the channel chosen")

    site.set_field("Channel", "11")
    site.set_field("SSID", ODD_SSID)
    # Sent from the keyboard: Enter in the name field.
    browser.submit(site.element("SSID"), key=Keys.ENTER)
    site.expect_saved("w_ss.asp", "the network name and channel")
    browser.check_page("basics-saved")
    # The page shows the stored name exactly (quotes and markup escaped, not interpreted).
    check_equal(site.value("SSID"), ODD_SSID, "the SSID field after saving")
    check_equal(site.selected("Channel"), "11", "the channel chosen after saving")

    profile = machine.profile()
    check_equal(profile.get("SSID"), ODD_SSID, "the profile's SSID")
    check_equal(profile.get("Channel"), "11", "the profile's channel")
    site.await_state("cell", lambda v: v == sim_ssid(ODD_SSID) + " channel 11",
                     "the cell to run with the new name on channel 11")
    # A station looking for that exact name joins.
    machine.wlansim("sta", "add", STATION_A, "--ssid", ODD_SSID)
    site.await_station(STATION_A, "associated")
    machine.wlansim("sta", "remove", STATION_A)

    # The status page shows the new name as text.
    status_against_state(site, "status-new-name", "Network Bridge")


def forms_from_another_site(site):
    machine, browser = site.machine, site.browser
    site.login()  # the browser holds the credentials
    before = machine.profile()
    check(before.get("SSID") != "TARSEL", "the flow needs a changed network name")
    target = browser.origin
    foreign = ForeignSite({
        "/prize.html": '<!DOCTYPE html><title>Prize</title><form method="post" action="%s/'
                       'resetdefault.asp"><input type="hidden" name="confirm" value="1">'
                       '<button id="go">Claim your prize</button></form>' % target,
        "/link.html": '<!DOCTYPE html><title>Link</title><a id="go" href="%s/w_ss.asp?'
                      'SSID=Hijacked&amp;Channel=1">Read more</a>' % target,
    })
    try:
        for page, form in (("/prize.html", "/resetdefault.asp"), ("/link.html", "/w_ss.asp")):
            site.driver.get(foreign.origin + page)
            browser.drain()
            browser.submit(site.driver.find_element(By.ID, "go"))
            answers = [r for r in browser.responses() if r["url"].split("?")[0] == form]
            browser.screenshot("foreign" + form.split(".")[0].replace("/", "-"))
            check(answers, "the browser did not send %s from %s" % (form, foreign.origin))
            check_equal(answers[-1]["status"], 403,
                        "the answer to %s sent from %s (401 would mean the browser sent no "
                        "credentials)" % (form, foreign.origin))
    finally:
        foreign.close()
    after = machine.profile()
    for name in ("SSID", "Channel", "SAP_PASSWORD"):
        check_equal(after.get(name), before.get(name), "the profile's %s after the forms of "
                    "another site" % name)
    check_equal(machine.state().get("cell"), sim_ssid(before["SSID"]) + " channel " +
                before["Channel"], "the cell after the forms of another site")
    browser.drain()


def wep_on_then_off(site):
    machine, browser = site.machine, site.browser
    ssid = site.ssid()
    browser.open("w_e.asp")
    browser.check_page("wep")
    check_equal(site.selected("wl_wep"), "0", "WEP chosen on a new machine")

    # The page's own key check: a key of 7 characters is refused before anything is sent.
    site.set_field("wl_wep", "1")
    site.set_field("wl_key1", "abcdefg")
    site.set_field("wl_key", "1")
    refused_in_page(site, "w_e.asp", "a 7-character WEP key")
    check_equal(machine.profile().get("Encryption"), "0", "the profile's WEP after a bad key")
    browser.check_page("wep-key-refused-in-page")

    browser.open("w_e.asp")
    site.set_field("wl_wep", "1")
    site.set_field("wl_auth", "1")
    site.set_field("wl_key1", WEP_KEY1)
    site.set_field("wl_key2", WEP_KEY2)
    site.set_field("wl_key", "2")
    site.send("w_e.asp")
    site.expect_saved("w_e.asp", "WEP with two keys")
    browser.check_page("wep-on")
    check_equal(site.value("wl_key1"), WEP_KEY1, "key 1 on the page")
    check_equal(site.value("wl_key2"), WEP_KEY2, "key 2 on the page")
    check_equal(site.selected("wl_wep"), "1", "WEP chosen after saving")
    check_equal(site.selected("wl_auth"), "1", "the authentication chosen after saving")
    check_equal(site.selected("wl_key"), "2", "the key in use after saving")

    profile = machine.profile()
    check_equal(profile.get("Encryption"), "1", "the profile's Encryption")
    check_equal(profile.get("AuthenType"), "1", "the profile's AuthenType")
    check_equal(profile.get("WEPKeyUse"), "2", "the profile's WEPKeyUse")
    check(profile.get("WEPKey1") and profile.get("WEPKey2"),
          "the profile holds no WEPKey1/WEPKey2: %r" % profile)
    state = site.await_state("cell WEP", lambda v: v == "on", "the cell to run with WEP")
    check_equal(state.get("cell authentication"), "1 (shared)", "the cell's authentication")
    check_equal(state.get("cell WEP key 0"), "5 bytes", "the cell's key 1")
    check_equal(state.get("cell WEP key 1"), "5 bytes (transmit)", "the cell's key 2")
    # A station with key 2 joins; one with another key is refused.
    machine.wlansim("sta", "add", STATION_WEP, "--ssid", ssid, "--auth", "shared", "--key",
                    WEP_KEY2, "--key-index", "2")
    site.await_station(STATION_WEP, "associated")
    machine.wlansim("sta", "add", STATION_B, "--ssid", ssid, "--auth", "shared", "--key",
                    "0123456788", "--key-index", "2")
    site.await_station(STATION_B, "refused: key")
    machine.wlansim("sta", "remove", STATION_B)

    # Off again: the cell runs open, the station with the key goes (it asks for shared keys).
    site.set_field("wl_wep", "0")
    site.set_field("wl_auth", "0")
    site.send("w_e.asp")
    site.expect_saved("w_e.asp", "WEP off")
    browser.check_page("wep-off")
    check_equal(site.selected("wl_wep"), "0", "WEP chosen after switching it off")
    check_equal(machine.profile().get("Encryption"), "0", "the profile's Encryption")
    state = site.await_state("cell WEP", lambda v: v == "off", "the cell to run without WEP")
    check_equal(state.get("cell authentication"), "0 (open)", "the cell's authentication")
    machine.wlansim("sta", "remove", STATION_WEP)


def refused_in_page(site, action, what):
    """Sends a form that the page's own script must refuse: an alert or a message next to a
    field, and no request to the server."""
    browser = site.browser
    browser.drain()
    before = site.text()
    button = site.submit_button(site.form_for(action))
    site.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", button)
    html = site.driver.find_element(By.TAG_NAME, "html")
    button.click()

    def answered():
        try:
            alert = site.driver.switch_to.alert
            alert.accept()
            return "alert"
        except Exception:
            pass
        try:
            html.tag_name
        except Exception:
            return "navigated"
        return "message" if site.text() != before else None
    how = await_condition(answered, 10, "the page to refuse %s" % what)
    check(how != "navigated", "the page sent %s to the server instead of refusing it" % what)
    sent = [r for r in browser.responses() if r["url"].split("?")[0] == "/" + action]
    check(not sent, "the page sent %s to the server: %r" % (what, sent))


def thresholds_and_rate(site):
    machine, browser = site.machine, site.browser
    page = site.menu_page(r"w_rsb?\.asp", "the rates page")
    browser.open(page)
    browser.check_page("rates")
    site.set_field("RTSThreshold", "2000")
    site.set_field("FRAGThreshold", "2200")
    site.set_field("wl_rate", "3")  # 11 Mbps
    site.set_field("Preamble", "0")  # long
    action = site.form_for("w_rs.asp").get_attribute("action")
    check(action, "no form action on " + page)
    site.send("w_rs.asp")
    # The first board is a MiniPCI board (product 0): its answer page is w_rsb.asp.
    site.expect_saved("w_rsb.asp", "the thresholds and rate")
    browser.check_page("rates-saved")
    check_equal(site.value("RTSThreshold"), "2000", "the RTS threshold shown")
    check_equal(site.value("FRAGThreshold"), "2200", "the fragmentation threshold shown")
    check_equal(site.selected("wl_rate"), "3", "the rate shown")
    check_equal(site.selected("Preamble"), "0", "the preamble shown")
    profile = machine.profile()
    check_equal(profile.get("RtsThresh"), "2000", "the profile's RtsThresh")
    check_equal(profile.get("FragThresh"), "2200", "the profile's FragThresh")
    check_equal(profile.get("SAP_RATE"), "11", "the profile's SAP_RATE")
    check_equal(profile.get("PreambleType"), "0", "the profile's PreambleType")
    state = site.await_state("RTS threshold", lambda v: v == "2000",
                             "the driver to take the RTS threshold")
    check_equal(state.get("fragmentation threshold"), "2200", "the driver's threshold")
    check_equal(state.get("preamble"), "0 (long)", "the driver's preamble")

    # Back to Auto: the signed rate -1 and the automatic preamble.
    site.set_field("wl_rate", "-1")
    site.set_field("Preamble", "1")
    site.send("w_rs.asp")
    site.expect_saved("w_rsb.asp", "the automatic rate")
    browser.check_page("rates-auto")
    check_equal(site.selected("wl_rate"), "-1", "the rate shown")
    check_equal(site.selected("Preamble"), "1", "the preamble shown")
    profile = machine.profile()
    check_equal(profile.get("SAP_RATE"), "-1", "the profile's SAP_RATE")
    check_equal(profile.get("PreambleType"), "2", "the profile's PreambleType")
    site.await_state("preamble", lambda v: v == "2 (automatic)",
                     "the driver to take the automatic preamble")


def mac_allow_list(site):
    try:
        mac_allow_list_steps(site)
    except Exception:
        # Whatever failed, the flows after this one need every station admitted.
        try:
            site.browser.open("w_a.asp")
            site.set_field("wl_macmode", "disabled")
            site.send("w_a.asp", field="wl_macmode")
        except Exception:
            pass
        raise


def mac_allow_list_steps(site):
    machine, browser = site.machine, site.browser
    ssid = site.ssid()
    page = site.menu_page(r"w_a\.asp", "the access-control page")
    browser.open(page)
    browser.check_page("access")
    check_equal(site.selected("wl_macmode"), "disabled", "the access-control mode")

    # Station A on the list (typed in lower case: the list keeps it in the usual form), then
    # only listed stations admitted.
    site.set_field("tab_entry", STATION_A.lower())
    site.send("w_a.asp", r"\badd\b", field="tab_entry")
    site.expect_saved("w_a.asp", "adding station A")
    browser.check_page("access-one")
    check(STATION_A in site.text().upper(),
          "the list on the page does not show %s:\n%s" % (STATION_A, site.text()))
    site.set_field("wl_macmode", "allow")
    site.send("w_a.asp", field="wl_macmode")
    site.expect_saved("w_a.asp", "the allow mode")
    browser.check_page("access-allow")
    check_equal(site.selected("wl_macmode"), "allow", "the mode shown")
    check_equal(driver_acl(machine), ("1", [STATION_A]),
                "the driver key's access control (policy \"only listed\", the list)")
    state = site.await_state("access-control list", lambda v: v == STATION_A,
                             "the driver's list to hold station A")
    # The driver counts "only listed" as 1.
    check_equal(state.get("access control"), "1 (listed stations only)",
                "the driver's access control")

    # A joins; B is refused until it is added, and refused again once it is removed.
    machine.wlansim("sta", "add", STATION_A, "--ssid", ssid)
    machine.wlansim("sta", "add", STATION_B, "--ssid", ssid)
    site.await_station(STATION_A, "associated")
    site.await_station(STATION_B, "refused: access control")

    site.set_field("tab_entry", STATION_B)
    site.send("w_a.asp", r"\badd\b", field="tab_entry")
    site.expect_saved("w_a.asp", "adding station B")
    browser.check_page("access-two")
    site.await_station(STATION_B, "associated")
    site.await_state("access-control list", lambda v: v == STATION_A + ", " + STATION_B,
                     "the driver's list to hold both stations")
    # The station list shows both.
    browser.open(site.menu_page(r"w_sta\.asp", "the station list"))
    browser.check_page("stations")
    for mac in (STATION_A, STATION_B):
        check(mac in site.text().upper(), "the station list does not show %s:\n%s" %
              (mac, site.text()))

    browser.open(page)
    remove_entry(site, STATION_B)
    site.expect_saved("w_a.asp", "removing station B")
    browser.check_page("access-removed")
    check(STATION_B not in site.text().upper(),
          "the list still shows %s:\n%s" % (STATION_B, site.text()))
    site.await_station(STATION_B, "refused: access control")
    site.await_station(STATION_A, "associated")
    check_equal(driver_acl(machine), ("1", [STATION_A]),
                "the driver key's access control after the removal")

    # Everyone admitted again for the flows after this one.
    site.set_field("wl_macmode", "disabled")
    site.send("w_a.asp", field="wl_macmode")
    site.expect_saved("w_a.asp", "access control off")
    site.await_station(STATION_B, "associated")
    for mac in (STATION_A, STATION_B):
        machine.wlansim("sta", "remove", mac)


def driver_acl(machine):
    """The stored access control: ("AccessControlPolicy" as the driver counts it, the
    "AccessControlList" entries as MAC texts)."""
    values = machine.registry_values(DRIVER_KEY)
    entries = [e for e in values.get("AccessControlList", "").split("\\0") if e]
    macs = [":".join(e[i:i + 2] for i in range(0, 12, 2)) if len(e) == 12 else e
            for e in entries]
    return values.get("AccessControlPolicy"), macs


def remove_entry(site, mac):
    """Clicks the remove control in the list row of `mac`."""
    rows = [row for row in site.driver.find_elements(By.CSS_SELECTOR, "tr, li")
            if mac in row.text.upper()]
    check(rows, "the list on %s has no row for %s:\n%s" % (site.path(), mac, site.text()))
    for control in rows[0].find_elements(By.CSS_SELECTOR, "button, input[type=submit]"):
        label = (control.text or control.get_property("value") or "") + " " + (
            control.get_attribute("aria-label") or "")
        if re.search(r"remove|delete", label, re.I):
            site.driver.execute_script("arguments[0].scrollIntoView({block: 'center'});",
                                       control)
            site.browser.submit(control)
            return
    raise Failure("the row of %s on %s has no remove control" % (mac, site.path()))


def stations_and_qr_code(site):
    try:
        stations_steps(site)
        qr_code_steps(site)
    finally:
        # Whatever failed, the flows after this one need every station admitted and these two
        # stations gone.
        try:
            if STATION_BLOCK in driver_acl(site.machine)[1]:
                site.browser.open("w_a.asp")
                remove_entry(site, STATION_BLOCK)
                site.set_field("wl_macmode", "disabled")
                site.send("w_a.asp", field="wl_macmode")
        except Exception:
            pass
        for mac in (STATION_DROP, STATION_BLOCK):
            site.machine.wlansim("sta", "remove", mac, ok=False)


def station_rows(site):
    """The station page's table: {MAC: [IP address, signal, connected for]} as shown."""
    rows = site.driver.execute_script("""
        const out = {};
        for (const tr of document.querySelectorAll('#stations tbody tr')) {
          const th = tr.querySelector('th');
          if (th) out[th.innerText.trim().toUpperCase()] =
              Array.from(tr.querySelectorAll('td')).slice(0, 3).map(td => td.innerText.trim());
        }
        return out;""")
    if not site.driver.find_element(By.ID, "stations").is_displayed():
        check(not rows, "the station table is hidden though it has rows: %r" % rows)
    return rows


def station_button(site, label, mac):
    found = site.driver.find_elements(By.CSS_SELECTOR,
                                      'button[aria-label="%s %s"]' % (label, mac))
    check(found, "the station page has no %s button for %s:\n%s" % (label, mac, site.text()))
    return found[0]


def stations_steps(site):
    machine, browser = site.machine, site.browser
    ssid = site.ssid()
    # Two stations join, each with its own signal.
    machine.wlansim("sta", "add", STATION_DROP, "--ssid", ssid, "--rssi", "-48")
    machine.wlansim("sta", "add", STATION_BLOCK, "--ssid", ssid, "--rssi", "-67")
    site.await_station(STATION_DROP, "associated")
    site.await_station(STATION_BLOCK, "associated")

    listed_before = driver_acl(machine)[1]
    page = site.menu_page(r"w_sta\.asp", "the station list")
    browser.open(page)
    browser.check_page("stations-two")
    rows = station_rows(site)
    listed = machine.stations()
    for mac, signal in ((STATION_DROP, "-48 dBm"), (STATION_BLOCK, "-67 dBm")):
        check(mac in rows, "the station page does not list %s: %r" % (mac, rows))
        address, shown_signal, connected = rows[mac]
        # The address the network side gave the station, or a dash when it has none.
        known = listed[mac].split()[1:]
        check_equal(address, known[0] if known else "\u2014", "the IP address of %s" % mac)
        check_equal(shown_signal, signal, "the signal of %s" % mac)
        check(re.fullmatch(r"\d+ s|\d+ min \d+ s", connected),
              "the time %s has been connected: %r" % (mac, connected))

    # Block: the station goes and is refused for access control from now on.
    browser.submit(station_button(site, "Block", STATION_BLOCK))
    site.expect_saved("w_sta.asp", "blocking " + STATION_BLOCK)
    browser.check_page("stations-blocked")
    check(STATION_BLOCK + " is blocked" in site.message()[1],
          "the answer to Block says %r" % (site.message(),))
    check(STATION_BLOCK not in station_rows(site),
          "the station page still lists %s after Block" % STATION_BLOCK)
    site.await_station(STATION_BLOCK, "refused: access control")
    # On the deny list ("listed stations are refused" counts 2 for the driver), after the
    # entries an earlier flow may have left there.
    check_equal(driver_acl(machine), ("2", listed_before + [STATION_BLOCK]),
                "the driver key's access control after Block")
    site.await_state("access-control list", lambda v: v.endswith(STATION_BLOCK),
                     "the driver's list to hold the blocked station")

    # Disconnect: the station goes at once, then associates again after the driver's hold-off.
    browser.submit(station_button(site, "Disconnect", STATION_DROP))
    site.expect_saved("w_sta.asp", "disconnecting " + STATION_DROP)
    browser.check_page("stations-disconnected")
    check(STATION_DROP + " was disconnected." in site.message()[1],
          "the answer to Disconnect says %r" % (site.message(),))
    check(STATION_DROP not in station_rows(site),
          "the station page still lists %s right after Disconnect" % STATION_DROP)
    site.await_station(STATION_DROP, "associated")
    browser.open(page)
    browser.check_page("stations-rejoined")
    rows = station_rows(site)
    check(STATION_DROP in rows and STATION_BLOCK not in rows,
          "after the rejoin the station page lists %r" % sorted(rows))
    check(re.fullmatch(r"\d+ s", rows[STATION_DROP][2]),
          "the rejoined station's time connected starts again: %r" % rows[STATION_DROP][2])
    check_equal(machine.stations().get(STATION_BLOCK), "refused: access control",
                "the blocked station after the other's rejoin")

    # Admitted again on the access-control page: the blocked station comes back.
    browser.open("w_a.asp")
    remove_entry(site, STATION_BLOCK)
    site.expect_saved("w_a.asp", "removing the blocked station")
    site.set_field("wl_macmode", "disabled")
    site.send("w_a.asp", field="wl_macmode")
    site.expect_saved("w_a.asp", "access control off")
    site.await_station(STATION_BLOCK, "associated")


def qr_escape(text):
    return re.sub(r'([\\;,:"])', r"\\\1", text)


def qr_code_steps(site):
    machine, browser, hubwell = site.machine, site.browser, site.hubwell
    ssid = site.ssid()
    browser.open(site.menu_page(r"status", "the status page"))
    responses = browser.check_page("status-qr")
    image = site.driver.find_element(By.CSS_SELECTOR, 'img[src="qr.png"]')
    check(site.driver.execute_script("return arguments[0].naturalWidth;", image) > 0,
          "the status page's QR code is not shown")
    check_equal(image.get_attribute("alt"), "QR code to join " + ssid, "the QR code's alt text")
    answers = [r for r in responses if r["url"] == "/qr.png"]
    check(answers, "the status page did not load /qr.png: %r" % [r["url"] for r in responses])
    check_equal(answers[-1]["headers"].get("content-type"), "image/png", "the QR code's type")
    check_equal(answers[-1]["headers"].get("cache-control"), "no-store",
                "the QR code's caching")

    # The same picture outside the browser: behind the password, and read back by zbarimg to
    # the network's text (open at this point: WEP was switched off again).
    status, _, _ = hubwell.fetch("qr.png")
    check_equal(status, 401, "/qr.png without the password")
    status, headers, png = hubwell.fetch("qr.png", browser.user, browser.password)
    check_equal(status, 200, "/qr.png with the password")
    check(png.startswith(b"\x89PNG\r\n\x1a\n"), "/qr.png is no PNG: %r" % png[:16])
    check_equal(machine.profile().get("Encryption", "0"), "0", "the profile's WEP for the QR code")
    text = read_qr_code(png, machine.root)
    if text is None:
        print("  (zbarimg is missing: the QR code was not read back)")
    else:
        check_equal(text, "WIFI:T:nopass;S:%s;;" % qr_escape(ssid), "the QR code's text")


def password_change(site):
    machine, browser = site.machine, site.browser
    page = site.menu_page(r"s_p\.asp|password", "the password page")
    browser.open(page)
    browser.check_page("password")

    # A wrong old password: the wrong-password page, nothing changed.
    fill_passwords(site, "not-the-password", NEW_PASSWORD)
    site.send("password.asp")
    site.expect_answer("s_p_wrong.asp", "a wrong old password")
    browser.check_page("password-wrong")
    check_equal(machine.profile().get("SAP_PASSWORD", "ruvok"), "ruvok",
                "the stored password after a wrong old one")

    browser.open(page)
    fill_passwords(site, "ruvok", NEW_PASSWORD)
    site.send("password.asp")
    site.expect_answer("s_papply.asp", "the right old password")
    browser.check_page("password-changed")
    check_equal(machine.profile().get("SAP_PASSWORD"), NEW_PASSWORD, "the stored password")

    # The old credentials are refused now, the new ones accepted.
    site.expect_refused("index.asp", "ruvok", "ruvok")
    site.login(NEW_PASSWORD)


def fill_passwords(site, old, new):
    site.set_field("oPwd", old)
    site.set_field("nPwd", new)
    # A confirmation field, when the page has one, gets the new password again.
    for field in site.driver.find_elements(By.CSS_SELECTOR, "input[type=password]"):
        if field.get_attribute("name") not in ("oPwd", "nPwd"):
            field.clear()
            field.send_keys(new)


def wizard(site):
    machine, browser = site.machine, site.browser
    page = site.menu_page(r"wiz|setup", "the wizard")
    browser.open(page)
    browser.check_page("wizard")
    values = {"SSID": WIZARD_SSID, "Channel": "3", "wl_wep": "1", "wl_auth": "0",
              "wl_key1": WIZARD_KEY}
    # Step by step: fill what the step shows, then go on (Next within the page, or a submit
    # button that sends the form and brings the next page).
    for step in range(1, 9):
        for name, value in values.items():
            if any(e.is_displayed() for e in site.elements(name)):
                site.set_field(name, value)
        browser.screenshot("wizard-step%d" % step)
        buttons = [b for b in site.driver.find_elements(By.CSS_SELECTOR, "form button, "
                                                       "form input[type=submit]")
                   if b.is_displayed()]
        nexts = [b for b in buttons if re.search(r"\bnext\b", b.text or "", re.I)]
        if nexts:
            site.click(nexts[0])
            continue
        submits = [b for b in buttons if (b.get_attribute("type") or "submit") == "submit"]
        check(submits, "the wizard's step %d on %s has no button to go on" % (step, site.path()))
        sends_wizard = submits[0].get_property("form").get_attribute("action")
        browser.submit(submits[0])
        browser.check_page("wizard-sent%d" % step)
        if sends_wizard.split("?")[0].endswith("/wizard.asp"):
            break
    else:
        raise Failure("the wizard did not send its form after 8 steps (at %s)" % site.path())
    kind, text = site.message()
    check(kind == "ok", "the wizard's answer %s says %r (%s), not that it was saved" %
          (site.path(), text, kind))
    check(WIZARD_SSID in site.text(), "the wizard's answer page does not show %r:\n%s" %
          (WIZARD_SSID, site.text()))
    profile = machine.profile()
    check_equal(profile.get("SSID"), WIZARD_SSID, "the profile's SSID after the wizard")
    check_equal(profile.get("Channel"), "3", "the profile's channel after the wizard")
    check_equal(profile.get("Encryption"), "1", "the profile's WEP after the wizard")
    check_equal(profile.get("AuthenType"), "0", "the profile's authentication after the wizard")
    check_equal(profile.get("WEPKeyUse"), "1", "the key in use after the wizard")
    state = site.await_state("cell", lambda v: v == sim_ssid(WIZARD_SSID) + " channel 3",
                             "the cell to run the wizard's network")
    check_equal(state.get("cell WEP"), "on", "the cell's WEP")
    check_equal(state.get("cell WEP key 0"), "5 bytes (transmit)", "the cell's key 1")
    machine.wlansim("sta", "add", STATION_WEP, "--ssid", WIZARD_SSID, "--key", WIZARD_KEY,
                    "--key-index", "1")
    site.await_station(STATION_WEP, "associated")
    machine.wlansim("sta", "remove", STATION_WEP)


def static_ip_then_dhcp(site):
    machine, browser = site.machine, site.browser
    before = machine.addresses()
    browser.open("l_ips.asp")
    browser.check_page("address")
    check_equal(site.selected("DHCP"), "1", "the DHCP choice on a new machine")
    site.set_field("DHCP", "0")
    for field, text in (("IPAddr", "10.0.2.50"), ("Subnet", "255.255.255.0"),
                        ("Gateway", "10.0.2.2")):
        for i, octet in enumerate(text.split("."), 1):
            site.set_field("%s%d" % (field, i), octet)
    site.send("ip.asp")
    site.expect_saved("l_ips.asp", "the static address")
    browser.check_page("address-static")
    check_equal(site.selected("DHCP"), "0", "the DHCP choice after the static address")
    shown = ".".join(site.value("IPAddr%d" % i) for i in range(1, 5))
    check_equal(shown, "10.0.2.50", "the address shown")
    after = machine.addresses()
    changed = [name for name, a in after.items() if a[0] == "10.0.2.50"]
    check(changed, "no connection has 10.0.2.50: %r" % after)
    check_equal(after[changed[0]], ("10.0.2.50", "255.255.255.0", "10.0.2.2", "static"),
                "the address of " + changed[0])

    site.set_field("DHCP", "1")
    site.send("ip.asp")
    site.expect_saved("l_ips.asp", "DHCP")
    browser.check_page("address-dhcp")
    check_equal(site.selected("DHCP"), "1", "the DHCP choice after going back")
    back = machine.addresses()[changed[0]]
    check_equal(back[3], "DHCP", "the address kind of " + changed[0])
    check_equal(back[0], before[changed[0]][0], "the address of %s back on DHCP" % changed[0])


def logout_and_login_again(site):
    browser = site.browser
    site.login()
    logout = "logoutG.asp" if site.gateway else "logout.asp"
    click_link(site, logout)
    responses = browser.check_page("logout")
    check(any(r["url"] == "/" + logout and r["status"] == 200 for r in responses),
          "%s was not shown: %r" % (logout, [(r["url"], r["status"]) for r in responses]))
    # It loads nothing that needs the password (the server lets style sheets, scripts and
    # images through without it), and shows no setting.
    for r in responses:
        check(r["url"] == "/" + logout or
              re.search(r"\.(css|js|gif|jpg)$", r["url"].split("?")[0], re.I),
              "the logout page loads %s, which needs the password" % r["url"])
    text = site.text()
    for secret in (site.ssid(), site.machine.board_mac()):
        check(secret.upper() not in text.upper(),
              "the logout page shows a setting (%r):\n%s" % (secret, text))
    # The shell asks for the password again, and the browser keeps asking: it lost the
    # credentials it had.
    site.expect_refused(site.home())
    site.expect_refused(site.home())
    site.login()


def frame_values(site, name):
    """The values of the fields named `name` in the shell and all its frames."""
    return site.driver.execute_script("""
        const name = arguments[0], out = [];
        (function walk(w) {
          let d; try { d = w.document; } catch (e) { return; }
          for (const e of d.getElementsByName(name)) out.push(e.value);
          for (let i = 0; i < w.frames.length; i++) walk(w.frames[i]);
        })(window);
        return out;""", name)


def window_urls(site):
    """The addresses of the top window and its frames."""
    return site.driver.execute_script("""
        const out = [];
        (function walk(w) {
          try { out.push(w.location.href); } catch (e) { return; }
          for (let i = 0; i < w.frames.length; i++) walk(w.frames[i]);
        })(window);
        return out;""")


def click_link(site, page):
    """Clicks the link to `page` wherever it is (the shell or one of its frames) and waits
    until the page is shown in the window or one of its frames."""
    driver = site.driver
    for _, href, frame_path in site.links():
        if not href or href.split("?")[0].rsplit("/", 1)[-1] != page:
            continue
        driver.switch_to.default_content()
        for index in frame_path:
            driver.switch_to.frame(index)
        link = [a for a in driver.find_elements(By.CSS_SELECTOR, "a[href]")
                if (a.get_attribute("href") or "").split("?")[0].rsplit("/", 1)[-1] == page][0]
        site.click(link)
        driver.switch_to.default_content()
        await_condition(lambda: any(u.split("?")[0].endswith("/" + page)
                                    for u in window_urls(site)), 15, "%s to open" % page)
        site.browser.await_loaded()
        return
    raise Failure("the shell has no link to %s: %r" % (page, site.links()))


# The controls a keyboard reaches on a page, each under one key (a radio group is one stop):
# every visible, enabled link, button and form control outside the hidden inputs (a control in a
# disabled fieldset, such as the fixed address while DHCP is chosen, is disabled too).
_TAB_STOPS_JS = """
function key(e) {
  if (e.type === 'radio') return 'radio group ' + e.name;
  return e.tagName.toLowerCase() + ' ' + (e.id || e.name || e.getAttribute('href') ||
                                          e.textContent.trim());
}
if (arguments.length && arguments[0] === 'focused') {
  const e = document.activeElement;
  if (!e || e === document.body || e === document.documentElement) return null;
  const style = getComputedStyle(e);
  return {key: key(e), outline: style.outlineStyle, width: style.outlineWidth,
          visible: e.matches(':focus-visible'), top: e.getBoundingClientRect().top};
}
return Array.from(document.querySelectorAll('a[href], button, input, select, textarea'))
    .filter(e => e.type !== 'hidden' && !e.matches(':disabled') && e.getClientRects().length &&
                 getComputedStyle(e).visibility !== 'hidden')
    .map(key).filter((k, i, all) => all.indexOf(k) === i);
"""


def tab_through(site, page, choose=None):
    """Tabs through a page from its start (after clicking the control with the id `choose`):
    every control is reached, and each one focused has a name the browser computes for
    assistive technology and a visible focus outline."""
    driver, browser = site.driver, site.browser
    browser.open(page)
    if choose:
        site.click(driver.find_element(By.ID, choose))
    browser.check_page("keyboard-" + page.split(".")[0])
    stops = driver.execute_script(_TAB_STOPS_JS)
    check(stops, "%s has no control to tab to" % page)
    # Tabbing starts at the page's heading (the browser would go on from the clicked control).
    driver.execute_script("document.querySelector('h1').focus();")
    reached, problems = [], []
    for _ in range(len(stops) + 5):
        ActionChains(driver).send_keys(Keys.TAB).perform()
        focused = driver.execute_script(_TAB_STOPS_JS, "focused")
        if focused is None or focused["key"] in reached:
            break  # past the last control, or around again
        reached.append(focused["key"])
        name = driver.switch_to.active_element.accessible_name
        if not (name or "").strip():
            problems.append("%s has no accessible name" % focused["key"])
        if focused["outline"] == "none" or focused["width"] in ("0px", ""):
            problems.append("%s shows no focus outline (outline %s %s)" %
                            (focused["key"], focused["outline"], focused["width"]))
        if not focused["visible"]:
            problems.append("%s does not match :focus-visible after Tab" % focused["key"])
        if len(reached) == 2:
            browser.screenshot("keyboard-%s-focus" % page.split(".")[0])
    missing = [key for key in stops if key not in reached]
    if missing:
        problems.append("Tab never reaches %s (reached, in order: %s)" %
                        (", ".join(missing), ", ".join(reached)))
    check(not problems, "tabbing through %s:\n  %s" % (page, "\n  ".join(problems)))
    return reached


def keyboard_and_names(site):
    # The WEP page (selects, key fields, radios, a check box, a button) and the address page
    # with a fixed address chosen (a radio pair and the dotted fields named part by part).
    tab_through(site, "w_e.asp")
    reached = tab_through(site, "l_ips.asp", choose="dhcp-off")
    check("input Gateway4" in reached, "the fixed address fields were not tabbed through: %r" %
          reached)
    # The shell: the first Tab shows the skip link, on screen and outlined.
    driver = site.driver
    site.browser.open(site.home())
    driver.execute_script("document.activeElement && document.activeElement.blur();")
    ActionChains(driver).send_keys(Keys.TAB).perform()
    focused = driver.execute_script(_TAB_STOPS_JS, "focused")
    check(focused and focused["key"] == "a skip-link",
          "the first Tab on the shell focuses %r, not the skip link" % focused)
    check(focused["top"] >= 0 and focused["outline"] != "none",
          "the focused skip link is off screen or without outline: %r" % focused)
    check_equal(driver.switch_to.active_element.accessible_name, "Skip to the page content",
                "the skip link's accessible name")
    site.browser.screenshot("keyboard-skip-link")


def reset_to_defaults(site):
    machine, browser = site.machine, site.browser
    check(machine.profile().get("SSID") != "TARSEL", "nothing to reset: the SSID is TARSEL")
    page = site.menu_page(r"reset|default", "the reset page")
    browser.open(page)
    browser.check_page("reset-confirm")
    # Opening the page alone changes nothing.
    check(machine.profile().get("SSID") != "TARSEL", "the reset page reset before it was "
          "confirmed")
    site.send("resetdefault.asp")
    site.expect_answer("resetdefault.asp", "the reset")
    browser.check_page("reset-done")
    profile = machine.profile()
    check(profile.get("SSID", "TARSEL") == "TARSEL", "the profile's SSID after the reset: %r"
          % profile.get("SSID"))
    check(profile.get("SAP_PASSWORD", "ruvok") == "ruvok",
          "the password after the reset: %r" % profile.get("SAP_PASSWORD"))
    site.await_state("cell", lambda v: v == '"TARSEL" channel 6',
                     "the cell to run the default network")
    check_equal(machine.state().get("cell WEP"), "off", "the cell's WEP after the reset")
    # The password is the default one again.
    site.expect_refused(site.home(), "ruvok", NEW_PASSWORD)
    site.login("ruvok")


def gateway_mode(site):
    machine, hubwell = site.machine, site.hubwell
    mark = hubwell.mark()
    hubwell.command(3021)
    hubwell.await_text(GW_FINISHED, mark)
    site.gateway = True
    # A new browser: nothing cached from the access point's realm.
    site.restart_browser()
    site.expect_refused("indexG.asp", realm="Wireless Gateway")
    site.login("ruvok")
    hrefs = [href for _, href, _ in site.links()]
    check(any(h.endswith("logoutG.asp") for h in hrefs) or
          any(h.endswith("logoutG.asp") for h in site.menu()),
          "the gateway's pages do not lead to logoutG.asp: %r" % hrefs)
    # Every page of the gateway's menu passes the page checks; the address page is not among
    # them (the sharing sets the board's address).
    links = site.menu()
    check("l_ips.asp" not in links, "the gateway's menu links to l_ips.asp: %r" % links)
    for href in sorted(links):
        if href.endswith(".asp") and href not in FORM_ONLY_URLS:
            site.browser.open(href)
            site.browser.check_page("gateway-menu-" + href.split(".")[0])
    # A station behind the gateway gets its address from the sharing, and is listed.
    machine.wlansim("sta", "add", STATION_GW, "--ssid", site.ssid())
    site.await_station(STATION_GW, "associated 192.168.0.")
    status_against_state(site, "gateway-status", "Wireless Network Connection")
    site.browser.open(site.menu_page(r"w_sta\.asp", "the station list"))
    site.browser.check_page("gateway-stations")
    check(STATION_GW in site.text().upper(), "the gateway's station list does not show %s" %
          STATION_GW)
    site.browser.open("indexG.asp")
    site.browser.check_page("gateway-home")
    logout_and_login_again(site)
    machine.wlansim("sta", "remove", STATION_GW)


FLOWS = [login_and_status, ssid_and_channel, forms_from_another_site, wep_on_then_off,
         keyboard_and_names, thresholds_and_rate, mac_allow_list, stations_and_qr_code,
         password_change, wizard, static_ip_then_dhcp, logout_and_login_again, reset_to_defaults,
         gateway_mode]


# ---------------------------------------------------------------------------------------------


class Run:
    def __init__(self, args):
        self.args = args
        self.machine = None
        self.hubwell = None
        self.site = None
        self.profiles = []

    def new_browser(self):
        profile = tempfile.mkdtemp(prefix="tarsel-browser-profile-")
        self.profiles.append(profile)
        return Browser(self.hubwell.port, self.args.shots, profile)

    def restart_browser(self):
        shots = self.site.browser.shot_number
        self.site.browser.close()
        browser = self.new_browser()
        browser.shot_number = shots
        self.site.browser = browser
        self.site.driver = browser.driver

    def close(self):
        """Ends whatever still runs (the browser, hubwell, the simulator); removes the root."""
        if self.site:
            self.site.browser.close()
        if self.hubwell:
            self.hubwell.stop()
        if self.machine:
            self.machine.close()
        for profile in self.profiles:
            shutil.rmtree(profile, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source", required=True, help="the source tree (scripts/install)")
    parser.add_argument("--bin", required=True, help="the folder of the built programs")
    parser.add_argument("--shots", required=True, help="the folder for the screenshots")
    parser.add_argument("--flows", default="", help="comma-separated flows to run (all)")
    args = parser.parse_args()
    chosen = [f for f in FLOWS if not args.flows or f.__name__ in args.flows.split(",")]
    if not chosen:
        print("no flow named %s; flows: %s" % (args.flows, ", ".join(f.__name__ for f in FLOWS)))
        return 2
    shutil.rmtree(args.shots, ignore_errors=True)
    os.makedirs(args.shots)

    run = Run(args)
    results = []
    began = time.monotonic()
    try:
        run.machine = Machine(os.path.abspath(args.source), os.path.abspath(args.bin),
                              keep=bool(os.environ.get("TARSEL_BROWSER_KEEP")))
        run.machine.install()
        run.machine.wlansim("boards")  # the simulator starts and sets up the new machine
        run.hubwell = Hubwell(run.machine, free_port())
        run.hubwell.await_text(AP_FINISHED)
        print("hubwell up on port %d after %.1f s" % (run.hubwell.port,
                                                      time.monotonic() - began))
        run.site = Site(run.machine, run.hubwell, run.new_browser())
        run.site.restart_browser = run.restart_browser
        for flow in chosen:
            started = time.monotonic()
            # A hubwell that ended or hangs fails the remaining flows at once.
            down = run.hubwell.health() if results and results[-1][1] else None
            if down:
                results.append((flow.__name__, down))
                print("%-24s FAIL (%s)" % (flow.__name__, down.split(";")[0]), flush=True)
                continue
            try:
                try:
                    run.site.driver.switch_to.alert.accept()
                except Exception:
                    pass
                run.site.driver.switch_to.default_content()
                flow(run.site)
                results.append((flow.__name__, None))
            except Exception as e:  # a failed check or the browser's own error: the next flow
                detail = str(e) if isinstance(e, Failure) else traceback.format_exc()
                results.append((flow.__name__, detail))
                try:
                    run.site.browser.screenshot(flow.__name__ + "-FAILED")
                except Exception:
                    pass
            reports = run.hubwell.sanitizer_reports()
            if reports and not results[-1][1]:
                results[-1] = (flow.__name__, "hubwell reports:\n" + "\n".join(reports))
            print("%-24s %s (%.1f s)" % (flow.__name__, "FAIL" if results[-1][1] else "ok",
                                         time.monotonic() - started), flush=True)
    except Exception as e:
        results.append(("setup", str(e) if isinstance(e, Failure) else traceback.format_exc()))
    finally:
        secrets = run.site.secrets if run.site else []
        if run.site:
            run.site.browser.close()
        status = run.hubwell.stop() if run.hubwell else None
        # hubwell stops with its stop sequence, cleanly; no secret or form query in its traces.
        problems = []
        if run.hubwell:
            if status != 0:
                problems.append("hubwell ended with status %r after SIGTERM" % status)
            problems += run.hubwell.sanitizer_reports()
        if run.machine:
            trace = run.machine.path("trace.log")
            logs = "".join(open(p, errors="replace").read() for p in
                           (trace, run.machine.path("run", "hubwell.log")) if os.path.exists(p))
            if not os.path.exists(trace) or os.path.getsize(trace) == 0:
                problems.append("hubwell wrote no trace to %s (TARSEL_TRACE)" % trace)
            for secret in secrets:
                if secret in logs:
                    problems.append("the traces hold the secret %r" % secret)
            for name in ("oPwd=", "nPwd=", "wl_key1="):
                if name in logs:
                    problems.append("the traces hold a form's query string (%s)" % name)
        run.close()
        results.append(("stop", "\n".join(problems) if problems else None))

    failed = [(name, detail) for name, detail in results if detail]
    print("\n%d of %d flows passed in %.0f s; screenshots in %s" %
          (len(results) - len(failed), len(results), time.monotonic() - began, args.shots))
    for name, detail in results:
        print("  %-24s %s" % (name, "FAIL" if detail else "ok"))
    for name, detail in failed:
        print("\n---- %s ----\n%s" % (name, detail))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
